// How the command-line tool reads values from its arguments and writes exact results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "regmap/cRegMap.h"
#include "tests/common/SimRig.h"
#include "tools/CtlErrors.h"
#include "tools/CtlValues.h"
#include "tools/GuiSettings.h"

namespace {

// The exit code and message of a CtlError thrown by `f`, or -1.
template <typename F>
std::pair<int, std::string> Failure(F f) {
  try {
    f();
  } catch (const CtlError& e) {
    return {e.Code(), e.what()};
  }
  return {-1, {}};
}

TEST(CtlValues, ExactFrequencyAndPhaseTexts) {
  EXPECT_EQ(ExactFrequencyText(1717986918, 250, 32), "99.999999976716935634613037109375");
  EXPECT_EQ(ExactFrequencyText(0, 250, 32), "0");
  EXPECT_EQ(ExactFrequencyText(2147483648u, 250, 32), "125");
  EXPECT_EQ(ExactFrequencyText(1, 250, 32), "0.0000000582076609134674072265625");
  EXPECT_EQ(ExactFrequencyText(4294967295u, 3200, 32), "3199.9999992549419403076171875");
  // The clock enters at its 15 significant digits, as in every word conversion.
  EXPECT_EQ(ExactFrequencyText(4294967296u / 4, 0.1 + 0.2, 32), "0.075");
  EXPECT_EQ(ExactFrequencyText(1, 25e6, 0), "25000000");
  EXPECT_EQ(ExactPhaseText(8192), "180");
  EXPECT_EQ(ExactPhaseText(1), "0.02197265625");
  EXPECT_EQ(ExactPhaseText(16383), "359.97802734375");
}

TEST(CtlValues, RegisterValuesInHexOrBinaryOfTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::string bits;  // empty: refused
  };
  const Case cases[] = {
      {"0x66666666", 32, "01100110011001100110011001100110"},
      {"0X00000000FF", 16, "0000000011111111"},      // leading zeros do not count
      {"0000000011111111", 16, "0000000011111111"},  // exactly the width: binary
      {"0b101", 8, "00000101"},
      // Bare numbers that are not binary of the width could be hex or decimal: refused, not guessed.
      {"66666666", 32, ""},
      {"ff", 16, ""},
      {"10", 8, ""},
      {"12", 32, ""},
      {"0x1FFFFFFFF", 32, ""},
      {"0b111111111", 8, ""},
      {"0xG1", 8, ""},
      {"", 8, ""},
      {"0x", 8, ""},
      {"-1", 8, ""},
      {"0b102", 8, ""},
  };
  for (const Case& c : cases) {
    if (c.bits.empty()) {
      const auto [code, message] = Failure([&] { ParseRegisterValue(c.text, c.width, "FTW (0x03)"); });
      EXPECT_EQ(code, kExitBadValue) << c.text;
      EXPECT_NE(message.find("0x0 to 0x" + std::string(c.width / 4, 'F')), std::string::npos) << message;
    } else {
      EXPECT_EQ(ParseRegisterValue(c.text, c.width, "FTW (0x03)"), c.bits) << c.text;
    }
  }
  EXPECT_EQ(HexOfBits("0000000011111111"), "00FF");
}

TEST(CtlValues, RegistersByNameOrAddress) {
  cRegMap map;
  ASSERT_TRUE(map.OpenRegMapDefFile(DefFilePath()));
  EXPECT_EQ(FindRegister(map, "FTW"), 3);
  EXPECT_EQ(FindRegister(map, "profile7"), 16);
  EXPECT_EQ(FindRegister(map, "3"), 3);
  EXPECT_EQ(FindRegister(map, "0x0A"), 10);
  EXPECT_EQ(RegisterLabel(map, 10), "PROFILE1 (0x0A)");
  for (const char* bad : {"17", "0x11", "FTWX", "", "3a", "-1", "0x-0", "-0", "0x+1", "+3"}) {
    const auto [code, message] = Failure([&] { FindRegister(map, bad); });
    EXPECT_EQ(code, kExitBadValue) << bad;
    EXPECT_NE(message.find("CFR1 ... PROFILE7"), std::string::npos) << message;
  }
  EXPECT_EQ(Failure([] { ParseNumberArg("1,5", "frequency"); }).first, kExitBadValue);
  EXPECT_EQ(ParseNumberArg("2.5e1", "frequency"), 25.0);
  EXPECT_EQ(Failure([] { ParseWholeArg("8", 0, 7, "profile"); }).second, "profile \"8\" is out of range: 0 to 7");
}

// The word of a frequency text is the exact quotient rounded once, an exact half up, whatever the text's digits.
TEST(CtlValues, ToneWordsFromTheExactDecimalText) {
  struct Case {
    std::string mhz;
    double clock;
    uint64_t word;
  };
  const Case cases[] = {
      {"100", 250, 1717986918},
      {"2.5e1", 250, 429496730},  // 429496729.6
      {"0", 250, 0},
      {"-0", 250, 0},
      {"0.00000002910383045673370361328125", 250, 1},  // half a step: up
      {"0.00000002910383045673370361328124", 250, 0},
      // Exact halves beyond 15 significant digits: both up, as every half is.
      {"58.20766094257123768329620361328125", 250, 1000000001},
      {"58.20766100077889859676361083984375", 250, 1000000002},
      {"58.20766094257123768329620361328124999", 250, 1000000000},
      {"10", 25, 1717986918},
      {".1", 0.1 + 0.2, 1431655765},  // the clock at its 15 digits, 0.3
  };
  for (const Case& c : cases) EXPECT_EQ(ExactToneWord(c.mhz, c.clock, 32), c.word) << c.mhz;
  // 2^32 - 1/2 rounds up to a word that 32 bits do not hold: the caller refuses it.
  EXPECT_EQ(ExactToneWord("249.99999997089616954326629638671875", 250, 32), uint64_t{4294967296});
  EXPECT_EQ(ExactToneWord("1", 0, 32), std::nullopt);
  for (const char* bad : {"-1", "abc", "1e", "0x10", ""})
    EXPECT_EQ(Failure([&] { ExactToneWord(bad, 250, 32); }).first, kExitBadValue) << bad;
}

TEST(CtlValues, TheProgramsStoredExternalClock) {
  const std::string path = (std::filesystem::temp_directory_path() / "qd4107-ctl-settings.conf").string();
  struct Case {
    std::string file;
    std::optional<double> mhz;
  };
  const Case cases[] = {
      {"[General]\nIniExtClkValue=25.000000000\nLoadSavePath=/home/u\n", 25.0},
      {"[General]\r\nIniExtClkValue=\"25,500000000\"\r\n", 25.5},  // a decimal-comma locale, quoted by the store
      {"[Other]\nIniExtClkValue=25\n", std::nullopt},
      {"[General]\nIniExtClkValue=abc\n", std::nullopt},
      {"[General]\nIniExtClkValue=0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << c.file;
    EXPECT_EQ(StoredExternalClock(path), c.mhz) << c.file;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(StoredExternalClock(path), std::nullopt);
}

}  // namespace
