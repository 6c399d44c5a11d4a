// How the front ends that take numbers as text (the command-line tool, the instrument server, the Python module) read
// them and turn them into words and exact results: one reader, one rounding rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chip/NumberReader.h"
#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "chip/WordRules.h"
#include "regmap/cRegMap.h"
#include "tests/common/SimRig.h"

namespace {

// The fault and message of a bad value thrown by `f`; ValueFault::None when nothing was thrown.
template <typename F>
std::pair<ValueFault, std::string> Failure(F f) {
  try {
    f();
  } catch (const OpError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::BadValue) << e.what();
    return {e.Detail().value, e.what()};
  }
  return {ValueFault::None, {}};
}

// The word of a frequency text in MHz at a clock, as the tool reads it.
uint32_t FrequencyWord(const std::string& text, double clock) {
  const QuantityText q = ReadQuantity(text, Quantity::Frequency, 6, "frequency");
  return FrequencyWordOf(q.value, clock, q.shown);
}

TEST(WordRules, ExactFrequencyAndPhaseTexts) {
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

TEST(WordRules, RegisterValuesInHexOrBinaryOfTheWidth) {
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
      const auto [fault, message] = Failure([&] { ParseRegisterValue(c.text, c.width, "FTW (0x03)"); });
      EXPECT_NE(fault, ValueFault::None) << c.text;
      EXPECT_NE(message.find("0x0 to 0x" + std::string(c.width / 4, 'F')), std::string::npos) << message;
    } else {
      EXPECT_EQ(ParseRegisterValue(c.text, c.width, "FTW (0x03)"), c.bits) << c.text;
    }
  }
  EXPECT_EQ(HexOfBits("0000000011111111"), "00FF");
}

TEST(WordRules, RegistersByNameOrAddress) {
  cRegMap map;
  ASSERT_TRUE(map.OpenRegMapDefFile(DefFilePath()));
  EXPECT_EQ(FindRegister(map, "FTW"), 3);
  EXPECT_EQ(FindRegister(map, "profile7"), 16);
  EXPECT_EQ(FindRegister(map, "3"), 3);
  EXPECT_EQ(FindRegister(map, "0x0A"), 10);
  EXPECT_EQ(RegisterLabel(map, 10), "PROFILE1 (0x0A)");
  for (const char* bad : {"17", "0x11", "FTWX", "", "3a", "-1", "0x-0", "-0", "0x+1", "+3"}) {
    const auto [fault, message] = Failure([&] { FindRegister(map, bad); });
    EXPECT_NE(fault, ValueFault::None) << bad;
    EXPECT_NE(message.find("CFR1 ... PROFILE7"), std::string::npos) << message;
  }
  EXPECT_EQ(Failure([] { ReadPlainNumber("1,5", "frequency"); }).first, ValueFault::NotANumber);
  EXPECT_EQ(ReadPlainNumber("2.5e1", "frequency"), 25.0);
  EXPECT_EQ(Failure([] { ReadWhole("8", 0, 7, "profile"); }).second, "profile \"8\" is out of range: 0 to 7");
}

// The word of a frequency text is the exact quotient rounded once, an exact half up, whatever the text's digits.
TEST(WordRules, ToneWordsFromTheExactDecimalText) {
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
  for (const Case& c : cases) EXPECT_EQ(RoundedWord(*ParseExact(c.mhz), c.clock, 32), c.word) << c.mhz;
  // 2^32 - 1/2 rounds up to a word that 32 bits do not hold: refused.
  EXPECT_EQ(RoundedWord(*ParseExact("249.99999997089616954326629638671875"), 250, 32), uint64_t{4294967296});
  EXPECT_EQ(Failure([] { FrequencyWord("249.99999997089616954326629638671875", 250); }).first, ValueFault::OutOfRange);
  EXPECT_EQ(FrequencyWord("249.99999997089616954326629638671874", 250), 4294967295u);
  EXPECT_EQ(RoundedWord(*ParseExact("1"), 0, 32), std::nullopt);
  for (const char* bad : {"-1", "abc", "1e", "0x10", ""})
    EXPECT_NE(Failure([&] { FrequencyWord(bad, 250); }).first, ValueFault::None) << bad;
}

// Every front end's text: with or without a unit, any exponent, the word by one rule; refusals by kind.
TEST(WordRules, NumbersWithUnitsAndEveryExponent) {
  struct Case {
    std::string text;
    uint32_t word;
  };
  const Case words[] = {
      {"100", 1717986918},
      {"100 MHz", 1717986918},
      {" 100mhz ", 1717986918},
      {"1e8 Hz", 1717986918},
      {"100000 kHz", 1717986918},
      {"0.1 GHz", 1717986918},
      {"100e6 HZ", 1717986918},
      {"+100.000", 1717986918},
      {"0e100001", 0},
      {"0.0e-999999999999", 0},
      {"-0", 0},
      {"1e-330", 0},
      {"1E-330 HZ", 0},
      {"1e-99999999999999999999", 0},
  };
  for (const Case& c : words) EXPECT_EQ(FrequencyWord(c.text, 250), c.word) << c.text;

  struct Bad {
    std::string text;
    ValueFault fault;
    std::string message;
  };
  const Bad bad[] = {
      {"abc", ValueFault::NotANumber, "frequency \"abc\" is not a number"},
      {"", ValueFault::NotANumber, "is not a number"},
      {"1.2.3", ValueFault::NotANumber, "is not a number"},
      {"100 V", ValueFault::UnknownUnit, "is not a number with a unit of Hz, kHz, MHz or GHz"},
      {"250", ValueFault::OutOfRange, "frequency 250 MHz is out of range: 0 to 249.999999942 MHz"},
      {"-1e-30", ValueFault::OutOfRange, "out of range"},
      {"1e400", ValueFault::TooLarge, "out of range"},
      {"5e308", ValueFault::OutOfRange, "out of range"},  // just past the doubles: no count from 0 to 2^32
      {"1e99999999999999999999 Hz", ValueFault::TooLarge, "out of range"},
      {std::string(500, '7'), ValueFault::TooLarge, "frequency " + std::string(40, '7') + "… MHz is out of range"},
  };
  for (const Bad& b : bad) {
    const auto [fault, message] = Failure([&] { FrequencyWord(b.text, 250); });
    EXPECT_EQ(fault, b.fault) << b.text;
    EXPECT_NE(message.find(b.message), std::string::npos) << message;
  }
}

// Phases wrap into 0 <= deg < 360 exactly, then round as frequencies do: the exact quotient, an exact half up (the
// windows keep their own rule).
TEST(WordRules, PhaseWordsWrapAndRoundHalfUp) {
  const auto word = [](const std::string& text) {
    const QuantityText q = ReadQuantity(text, Quantity::Phase, 0, "phase");
    return PhaseWordOf(q.value, q.shown);
  };
  struct Case {
    std::string deg;
    int word;
  };
  const Case cases[] = {{"0", 0},
                        {"90 deg", 4096},
                        {"0.010986328125", 1},  // half a step
                        {"0.010986328124999", 0},
                        {"0.054931640625", 3},  // 2.5 steps: up, not to even
                        {"359.978", 16383},
                        {"359.9781", 16383},
                        {"359.989013671875", 0},  // half a step below 360: up, to 360, which is 0
                        {"180°", 8192},
                        {"360", 0},
                        {"720.010986328125", 1},
                        {"-90", 12288},
                        {"-0.5", 16361},
                        {"-360", 0},
                        {"-0.010986328125", 0},  // 359.989013671875
                        {"-0.0109863281250001", 16383},
                        {"-1e-100001", 0},
                        {"1e300", 12743},  // 10^300 mod 360 = 280
                        {"-7200000000000000000000090.5", 12265}};
  for (const Case& c : cases) EXPECT_EQ(word(c.deg), c.word) << c.deg;
  for (const char* bad : {"1e400", "-1e400"}) {
    const auto [fault, message] = Failure([&] { word(bad); });
    EXPECT_EQ(fault, ValueFault::TooLarge) << bad;
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
  }
}

TEST(WordRules, ExactNumbersCompareAndPrintEveryDigit) {
  const auto n = [](const char* t) { return *ParseExact(t); };
  EXPECT_EQ(n("000123.4500e2").Text(), "12345");
  EXPECT_EQ(n("-0.000125").Text(), "-0.000125");
  EXPECT_EQ(n("1e-500").Text(), "1e-500");
  EXPECT_LT(Compare(n("1e-500"), n("0.1e-499")), 1);
  EXPECT_EQ(Compare(n("1e-500"), n("0.1e-499")), 0);
  EXPECT_EQ(Compare(n("-2"), n("1")), -1);
  EXPECT_EQ(Compare(n("-2"), n("-1")), -1);
  EXPECT_EQ(Compare(n("0"), n("-0e5")), 0);
  EXPECT_EQ(n("2.5e1").ToDouble(), 25.0);
  EXPECT_EQ(n("1e400").ToDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(n("1e-400").ToDouble(), 0.0);
  for (const char* bad : {"", "e5", ".", "1e", "1e+", "--1", "1 ", "inf", "nan", "0x10"})
    EXPECT_FALSE(ParseExact(bad).has_value()) << bad;
}

}  // namespace
