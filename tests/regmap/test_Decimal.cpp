#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "regmap/Decimal.h"

namespace {

Decimal D(const char* text) { return Decimal::Parse(text); }

int ErrorNumberOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DecimalError& e) {
    EXPECT_EQ(e.Source(), "Decimal");
    return e.Number();
  }
  return 0;
}

}  // namespace

// The values the tuning-word, number-base and modulus arithmetic depends on.
TEST(Decimal, ValuesThatMustComeOutExactly) {
  const Decimal two32 = Decimal::Pow2(32);
  const Decimal two14 = Decimal::Pow2(14);
  struct Case {
    const char* expression;
    std::function<Decimal()> compute;
    const char* result;  // nullptr: an overflow error
    int decimals = -1;   // >= 0: shown with that many decimals
  } cases[] = {
      {"rhe(100 / 250 * 2^32)", [&] { return (Decimal(100) / 250 * two32).RoundHalfEven(); }, "1717986918"},
      {"rhe(125 / 250 * 2^32)", [&] { return (Decimal(125) / 250 * two32).RoundHalfEven(); }, "2147483648"},
      {"rhe(0.001 / 250 * 2^32)", [&] { return (D("0.001") / 250 * two32).RoundHalfEven(); }, "17180"},
      {"250 * 1717986918 / 2^32", [&] { return Decimal(250) * 1717986918 / two32; }, "99.999999977", 9},
      {"250 * 4294967295 / 2^32", [&] { return Decimal(250) * 4294967295u / two32; }, "249.999999942", 9},
      {"rhe(2^14 * 0.010986328125 / 360)", [&] { return (two14 * D("0.010986328125") / 360).RoundHalfEven(); }, "0"},
      {"rhe(2^14 * 0.032958984375 / 360)", [&] { return (two14 * D("0.032958984375") / 360).RoundHalfEven(); }, "2"},
      {"3 * 1431655766 / 2^32", [&] { return Decimal(3) * 1431655766 / two32; }, "1.0000000004656612873077392578"},
      {"1 / 3", [] { return Decimal(1) / 3; }, "0.3333333333333333333333333333"},
      {"2 / 3", [] { return Decimal(2) / 3; }, "0.6666666666666666666666666667"},
      {"1600307 / 537159", [] { return Decimal(1600307) / 537159; }, "2.9792054121777723169489853097"},
      // Its first 34 digits end in ...050000, which looks like a tie; the digits after them decide.
      {"102279 / 102278", [] { return Decimal(102279) / 102278; }, "1.0000097772737050000977727371"},
      {"2^96 - 1", [] { return Decimal::Pow2(95) - 1 + Decimal::Pow2(95); }, "79228162514264337593543950335"},
      {"2^48 * 2^48 (= 2^96)", [] { return Decimal::Pow2(48) * Decimal::Pow2(48); }, nullptr},
      {"(2^96 - 1) * (2^96 - 1)",
       [] { return D("79228162514264337593543950335") * D("79228162514264337593543950335"); }, nullptr},
      {"(2^96 - 1) + 1", [] { return D("79228162514264337593543950335") + 1; }, nullptr},
      {"-7 mod 2", [] { return Decimal::Mod(-7, 2); }, "-1"},
      {"trunc(-3.5)", [] { return D("-3.5").Trunc(); }, "-3"},
  };
  for (const auto& c : cases) {
    if (!c.result) {
      EXPECT_EQ(ErrorNumberOf([&] { c.compute(); }), 6) << c.expression;
      continue;
    }
    const Decimal v = c.compute();
    EXPECT_EQ(c.decimals >= 0 ? v.ToFixed(c.decimals) : v.ToString(), c.result) << c.expression;
  }
}

TEST(Decimal, TextInAndOutKeepsTheScale) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2.50", "2.50"},
      {"-0.001", "-0.001"},
      {".5", "0.5"},
      {"5.", "5"},
      {"+7", "7"},
      {"  42\t", "42"},
      {"-0", "0"},
      {"1E+3", "1000"},
      {"1.5e-3", "0.0015"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"0.00000000000000000000000000005", "0.0000000000000000000000000000"},  // a tie at 28 decimals, to even
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
      {"1.23456789012345678901234567891", "1.2345678901234567890123456789"},
  };
  for (const auto& c : cases) EXPECT_EQ(D(c.in).ToString(), c.out) << c.in;

  for (const char* bad : {"", " ", "abc", "1e", "1.2.3", "&h10", "inf", "nan", "1,5", "--1", ".", "e5", "0x1F"}) {
    EXPECT_FALSE(Decimal::TryParse(bad).has_value()) << bad;
    EXPECT_EQ(ErrorNumberOf([&] { Decimal::Parse(bad); }), 13) << bad;
  }
  EXPECT_EQ(ErrorNumberOf([] { Decimal::Parse("79228162514264337593543950336"); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::Parse("1E+29"); }), 6);
}

TEST(Decimal, DoublesEnterThroughFifteenDigits) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{0.1, "0.1"},
               {1.0 / 3, "0.333333333333333"},
               {-2.5, "-2.5"},
               {1e20, "100000000000000000000"},
               {250.0, "250"},
               {1e-5, "0.00001"},
               {4294967296.0, "4294967296"}};
  for (const auto& c : cases) EXPECT_EQ(Decimal::FromDouble(c.in).ToString(), c.out) << c.in;
  EXPECT_EQ(ErrorNumberOf([] { Decimal::FromDouble(std::numeric_limits<double>::infinity()); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN()); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::FromDouble(1e30); }), 6);
  EXPECT_DOUBLE_EQ(D("99.999999977").ToDouble(), 99.999999977);
}

TEST(Decimal, Rounding) {
  using R = Decimal::Rounding;
  struct Case {
    const char* in;
    int scale;
    R mode;
    const char* out;
  } cases[] = {
      {"2.5", 0, R::HalfEven, "2"},
      {"3.5", 0, R::HalfEven, "4"},
      {"-2.5", 0, R::HalfEven, "-2"},
      {"2.5000001", 0, R::HalfEven, "3"},
      {"2.5", 0, R::HalfAwayFromZero, "3"},
      {"-2.5", 0, R::HalfAwayFromZero, "-3"},
      {"1.2345", 3, R::HalfEven, "1.234"},
      {"1.2345", 3, R::HalfAwayFromZero, "1.235"},
      {"-3.99", 0, R::TowardZero, "-3"},
      {"1.5", 4, R::HalfEven, "1.5"},
      {"-0.4", 0, R::HalfEven, "0"},
      {"0.0000000000000000000000000015", 27, R::HalfEven, "0.000000000000000000000000002"},
  };
  for (const auto& c : cases) EXPECT_EQ(D(c.in).Round(c.scale, c.mode).ToString(), c.out) << c.in << " @" << c.scale;
  EXPECT_EQ(D("0.5").ToFixed(3), "0.500");
  EXPECT_EQ(D("7").ToFixed(2), "7.00");
  EXPECT_EQ(D("0.0005").ToFixed(3), "0.000");
  EXPECT_EQ(D("0.0005").ToFixed(3, R::HalfAwayFromZero), "0.001");
}

TEST(Decimal, ArithmeticModAndErrors) {
  struct Case {
    const char* what;
    Decimal result;
    const char* expected;
  } cases[] = {
      {"1.50 + 1", D("1.50") + 1, "2.50"},
      {"1.00 / 2", D("1.00") / 2, "0.50"},
      {"10 / 4", Decimal(10) / 4, "2.5"},
      {"0.1 * 0.2", D("0.1") * D("0.2"), "0.02"},
      {"0.3 - 0.1", D("0.3") - D("0.1"), "0.2"},
      {"180 / 360", Decimal(180) / 360, "0.5"},
      {"21 mod 7", Decimal::Mod(21, 7), "0"},
      {"7.5 mod 2", Decimal::Mod(D("7.5"), 2), "1.5"},
      {"7 mod -2", Decimal(7) % -2, "1"},
      {"2^95 mod 10", Decimal::Mod(Decimal::Pow2(95), 10), "8"},
      {"-(5)", -Decimal(5), "-5"},
      {"IntDiv(2^96 - 1, 2)", Decimal::IntDiv(D("79228162514264337593543950335"), 2), "39614081257132168796771975167"},
      {"IntDiv(-7, 2)", Decimal::IntDiv(-7, 2), "-3"},
      {"IntDiv(7.5, 0.5)", Decimal::IntDiv(D("7.5"), D("0.5")), "15"},
      {"10^28", Decimal::Power(10, 28), "10000000000000000000000000000"},
      {"x^0", Decimal::Power(7, 0), "1"},
      {"tiny * tiny", D("0.0000000000001") * D("0.0000000000000001"), "0.0000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result.ToString(), c.expected) << c.what;

  EXPECT_EQ(ErrorNumberOf([] { Decimal(1) / 0; }), 11);
  EXPECT_EQ(ErrorNumberOf([] { Decimal(0) / D("0.00"); }), 11);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::Mod(5, 0); }), 11);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::IntDiv(5, 0); }), 11);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::Pow2(96); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { Decimal::Power(2, 96); }), 6);
}

TEST(Decimal, ComparisonsAndIntegerConversions) {
  EXPECT_EQ(D("1.0"), D("1.00"));
  EXPECT_LT(D("-1"), D("0.5"));
  EXPECT_LT(D("-2"), D("-1.5"));
  EXPECT_LT(D("0.1"), D("0.1000000000000000000000000001"));
  EXPECT_GT(D("79228162514264337593543950335"), D("0.0000000000000000000000000001"));
  EXPECT_LT(D("-79228162514264337593543950335"), D("-7922816251426433759354395033.5"));
  EXPECT_EQ(D("0"), -D("0.000"));

  EXPECT_EQ(Decimal(std::numeric_limits<int64_t>::min()).ToInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Decimal(std::numeric_limits<uint64_t>::max()).ToUInt64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(Decimal(std::numeric_limits<uint64_t>::max()).ToString(), "18446744073709551615");
  EXPECT_EQ(D("2.5").ToInt64(), 2);
  EXPECT_EQ(D("-3.5").ToInt64(), -4);
  EXPECT_EQ(ErrorNumberOf([] { Decimal(-1).ToUInt64(); }), 6);
  EXPECT_EQ(ErrorNumberOf([] { (Decimal(std::numeric_limits<int64_t>::max()) + 1).ToInt64(); }), 6);
  EXPECT_TRUE(D("4.000").IsInteger());
  EXPECT_FALSE(D("4.001").IsInteger());
}
