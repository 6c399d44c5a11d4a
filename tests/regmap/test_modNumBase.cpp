#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/Notifier.h"
#include "regmap/ErrRecord.h"
#include "regmap/mBinStrToolbox.h"
#include "regmap/modNumBase.h"

namespace {

struct Raised {
  int number = 0;
  std::string source, description;
};

Raised ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ErrRecord& e) {
    return {e.Number(), e.Source(), e.Description()};
  }
  return {};
}

}  // namespace

TEST(NumBase, NumbersToBinaryAndHexStrings) {
  struct Case {
    const char* call;
    std::function<std::string()> run;
    std::string expected;
  } cases[] = {
      {"Dec2BinStr(5, 4)", [] { return cbaseDec2BinStr(5, 4); }, "0101"},
      {"Dec2BinStr(-1, 8)", [] { return cbaseDec2BinStr(-1, 8); }, "11111111"},
      {"Dec2BinStr(-128, 8)", [] { return cbaseDec2BinStr(-128, 8); }, "10000000"},
      {"Dec2BinStr(300, 8)", [] { return cbaseDec2BinStr(300, 8); }, "00101100"},
      {"Dec2BinStr(0, 1)", [] { return cbaseDec2BinStr(0, 1); }, "0"},
      {"Dec2BinStr(2^96-1, 100)", [] { return cbaseDec2BinStr(Decimal::Parse("79228162514264337593543950335"), 100); },
       std::string(96, '1')},
      {"Dec2BinStr(-2^95, 96)", [] { return cbaseDec2BinStr(-Decimal::Pow2(95), 96); }, "1" + std::string(95, '0')},
      {"Dec2BinStr(1717986918, 32)", [] { return cbaseDec2BinStr(Decimal(1717986918), 32); },
       "01100110011001100110011001100110"},
      {"Dec2BinStr(\"&hA5\", 8)", [] { return cbaseDec2BinStr("&hA5", 8); }, "10100101"},
      {"Dec2BinStr(2.5, 4)", [] { return cbaseDec2BinStr(2.5, 4); }, "0010"},
      {"Dec2BinStr(3.5, 4)", [] { return cbaseDec2BinStr(3.5, 4); }, "0010"},
      {"Dec2BinStr(3.0, 4)", [] { return cbaseDec2BinStr(3.0, 4); }, "0011"},
      {"Dec2HexNegs(-1, 4)", [] { return cbaseDec2HexNegs(-1, 4); }, "FFFF"},
      {"Dec2HexNegs(255, 2)", [] { return cbaseDec2HexNegs(255, 2); }, "FF"},
      {"Dec2HexNegs(256, 2)", [] { return cbaseDec2HexNegs(256, 2); }, "00"},
      {"Dec2HexNegs(-1, 8)", [] { return cbaseDec2HexNegs(-1, 8); }, "FFFFFFFF"},
      {"Dec2HexNegs(-2, 26)", [] { return cbaseDec2HexNegs(-2, 26); }, std::string(25, 'F') + "E"},
      {"Dec2HexStr(255, 2)", [] { return cbaseDec2HexStr(255, 2); }, "FF"},
      {"Dec2HexStr(4096, 2)", [] { return cbaseDec2HexStr(4096, 2); }, "00"},
      {"Dec2HexStr(10, 27)", [] { return cbaseDec2HexStr(10, 27); }, std::string(26, '0') + "A"},
      {"Dec2HexStr(2^96-1, 24)", [] { return cbaseDec2HexStr(Decimal::Parse("79228162514264337593543950335"), 24); },
       std::string(24, 'F')},
      {"Dec2HexStr(171798691, 8)", [] { return cbaseDec2HexStr(171798691, 8); }, "0A3D70A3"},
      {"Hex(0, 2)", [] { return cbaseHex(0, 2); }, "00"},
      {"Hex(255, 1)", [] { return cbaseHex(255, 1); }, "FF"},
      {"Hex(10, 4)", [] { return cbaseHex(10, 4); }, "000A"},
      {"Hex(\"255\", 0)", [] { return cbaseHex("255", 0); }, "FF"},
      {"Hex(2^53-1 as double)", [] { return cbaseHex(9007199254740991.0, 1); }, "1FFFFFFFFFFFFF"},
      {"HexStr(65535, 4)", [] { return cbaseHexStr(65535, 4); }, "FFFF"},
      {"HexStr(2^64, 1)", [] { return cbaseHexStr(Decimal::Pow2(64), 1); }, "10000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
}

TEST(NumBase, StringsToNumbers) {
  struct Case {
    const char* call;
    std::function<Decimal()> run;
    const char* expected;
  } cases[] = {
      {"BinS2Dec(\"\")", [] { return cbaseBinS2Dec(""); }, "0"},
      {"BinS2Dec(0101)", [] { return cbaseBinS2Dec("0101"); }, "5"},
      {"BinS2Dec(1x1)", [] { return cbaseBinS2Dec("1x1"); }, "5"},
      {"BinS2Dec(96 ones)", [] { return cbaseBinS2Dec(std::string(96, '1')); }, "79228162514264337593543950335"},
      {"BinS2Dec(111 chars, high zeros)", [] { return cbaseBinS2Dec(std::string(110, '0') + "1"); }, "1"},
      {"BinS2DecNegs(1111)", [] { return cbaseBinS2DecNegs("1111"); }, "-1"},
      {"BinS2DecNegs(1000)", [] { return cbaseBinS2DecNegs("1000"); }, "-8"},
      {"BinS2DecNegs(0111)", [] { return cbaseBinS2DecNegs("0111"); }, "7"},
      {"HexStr2DecNegs(80)", [] { return cbaseHexStr2DecNegs("80"); }, "-128"},
      {"HexStr2DecNegs(FF)", [] { return cbaseHexStr2DecNegs("FF"); }, "-1"},
      {"HexStr2DecNegs(7F)", [] { return cbaseHexStr2DecNegs("7F"); }, "127"},
      {"HexStr2DecNegs(0ff)", [] { return cbaseHexStr2DecNegs("0ff"); }, "255"},
      {"Trunc(-3.5)", [] { return cbaseTrunc(-3.5); }, "-3"},
      {"Trunc(\"7.9\")", [] { return cbaseTrunc("7.9"); }, "7"},
      {"Mod(-7, 2)", [] { return cbaseMod(-7, 2); }, "-1"},
      {"Mod(2^40 + 3, 2^20)", [] { return cbaseMod(Decimal::Pow2(40) + 3, Decimal::Pow2(20)); }, "3"},
      {"GCD(12, 18)", [] { return cbaseGCD(12, 18); }, "6"},
      {"GCD(18, 12)", [] { return cbaseGCD(18, 12); }, "6"},
      {"GCD(17, 5)", [] { return cbaseGCD(17, 5); }, "1"},
      {"GCD(-4, 6)", [] { return cbaseGCD(-4, 6); }, "2"},
      {"GCD(0, 9)", [] { return cbaseGCD(0, 9); }, "9"},
      {"Power(2, 32)", [] { return cbasePower(2, 32); }, "4294967296"},
      {"Power(10, 0)", [] { return cbasePower(10, 0); }, "10"},
      {"Power(10, 1)", [] { return cbasePower(10, 1); }, "10"},
      {"Power(10, 3)", [] { return cbasePower(10, 3); }, "1000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run().ToString(), c.expected) << c.call;

  struct HexCase {
    const char* in;
    double value;
  } hex[] = {
      {"ff", 255}, {"", 0}, {"FFFFFFFF", 4294967295.0}, {"0A3D70A3", 171798691}, {"FFFFFFFFFFFFF", 4503599627370495.0}};
  for (const auto& h : hex) EXPECT_EQ(cbaseHexStr2Dec(h.in), h.value) << h.in;
}

TEST(NumBase, ErrorRecords) {
  struct Case {
    const char* call;
    std::function<void()> run;
    int number;
    const char* source;
    const char* description;
  } cases[] = {
      {"BinS2Dec(112 ones)", [] { cbaseBinS2Dec(std::string(112, '1')); }, 5, "cbaseBinS2Dec()",
       "To many bits: Can only convert 111 bit string!!!"},
      {"BinS2DecNegs(112 ones)", [] { cbaseBinS2DecNegs(std::string(112, '1')); }, 5, "cbaseBinS2Dec()",
       "To many bits: Can only convert 111 bit string!!!"},
      {"Hex(abc)", [] { cbaseHex("abc", 2); }, 5, "cbaseHex()", "Num can only be a numeric value."},
      {"HexStr(abc)", [] { cbaseHexStr("abc", 2); }, 5, "cbaseHexStr()", "Num can only be a numeric value."},
      {"HexStr2Dec(1G)", [] { cbaseHexStr2Dec("1G"); }, 13, "cbaseHexStr2Dec()",
       "Type mismatch - Invalid input string."},
      {"HexStr2DecNegs(x1)", [] { cbaseHexStr2DecNegs("x1"); }, 13, "cbaseHexStr2Dec()",
       "Type mismatch - Invalid input string."},
      {"Hex2Bin(g)", [] { cbaseHex2Bin("g"); }, 5, "cbaseHex2Bin()", "Parameter passed is not a valid hex string"},
      {"GetBinStrBitValue(100, 3)", [] { GetBinStrBitValue("100", 3); }, 20001, "GetBinStrBitValue()",
       "Specified bit not present in binary string."},
      {"GetBinStrBitValue(100, -1)", [] { GetBinStrBitValue("100", -1); }, 20001, "GetBinStrBitValue()",
       "Specified bit not present in binary string."},
      {"Dec2BinStr(abc)", [] { cbaseDec2BinStr("abc", 8); }, 13, "cbaseDec2BinStr()", "Type mismatch"},
      {"Dec2HexStr(-1)", [] { cbaseDec2HexStr(-1, 2); }, 5, "cbaseDec2HexStr()", "Invalid procedure call or argument"},
      {"Hex(-1)", [] { cbaseHex(-1.0, 2); }, 5, "cbaseHex()", "Invalid procedure call or argument"},
      {"BinS2Dec(1 at bit 96)", [] { cbaseBinS2Dec("1" + std::string(96, '0')); }, 6, "Decimal", "Overflow"},
      {"Mod(5, 0)", [] { cbaseMod(5, 0); }, 11, "Decimal", "Division by zero"},
  };
  for (const auto& c : cases) {
    const Raised r = ErrorOf(c.run);
    EXPECT_EQ(r.number, c.number) << c.call;
    EXPECT_EQ(r.source, c.source) << c.call;
    EXPECT_EQ(r.description, c.description) << c.call;
  }
  // A long text that is not a number is summed, not refused.
  EXPECT_EQ(cbaseBinS2Dec(std::string(112, 'x') + "1").ToString(), "1");
}

TEST(NumBase, BinaryToHexShowsOneBoxPerBadGroup) {
  RecordingNotifier rec;
  ScopedNotifier scope(rec);
  EXPECT_EQ(cbaseBinStr2Hex("101", 2), "05");
  EXPECT_EQ(cbaseBinStr2Hex("11111111", 2), "FF");
  EXPECT_EQ(cbaseBinStr2Hex("100000000", 1), "100");
  EXPECT_EQ(cbaseBinStr2Hex(std::string(32, '1'), 8), "FFFFFFFF");
  EXPECT_TRUE(rec.boxes.empty());

  EXPECT_EQ(cbaseBinStr2Hex("1021", 1), "0");
  EXPECT_EQ(cbaseBinStr2Hex("1x110001", 2), "01");  // the bad group is skipped, the good one kept
  ASSERT_EQ(rec.boxes.size(), 2u);
  for (const auto& box : rec.boxes) {
    EXPECT_EQ(box.title, "cbaseBinStr2Hex: Type Missmatch");
    EXPECT_EQ(box.text, "Error: and invalid value was passed. Only binary strings can be passed to this function.");
    EXPECT_EQ(box.icon, MsgIcon::Critical);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
  }
}

TEST(NumBase, BitAndNibbleHelpers) {
  EXPECT_EQ(cbaseHex2Bin("a5"), "10100101");
  EXPECT_EQ(cbaseHex2Bin(""), "");
  EXPECT_EQ(cbaseHex2Bin("0F"), "00001111");
  EXPECT_EQ(cbaseBinStrNot("10x1"), "0110");
  EXPECT_EQ(GetBinStrBitValue("100", 2), 1);
  EXPECT_EQ(GetBinStrBitValue("100", 0), 0);
  EXPECT_EQ(GetBinStrBitValue("x00", 2), 1);
  EXPECT_EQ(SetByteBitValue(0, 7, true), 128);
  EXPECT_EQ(SetByteBitValue(255, 0, false), 254);
  EXPECT_EQ(SetByteBitValue(0x10, 4, true), 0x10);
  EXPECT_EQ(ErrorOf([] { SetByteBitValue(0, 8, true); }).number, 5);
  // Round trips over a register-sized value.
  const std::string bits = "0110011001100110011001100110011011110000";
  EXPECT_EQ(cbaseHex2Bin(cbaseBinStr2Hex(bits, 10)), bits);
  EXPECT_EQ(cbaseBinS2Dec(cbaseDec2BinStr(Decimal::Parse("123456789012345678901234567"), 96)).ToString(),
            "123456789012345678901234567");
}
