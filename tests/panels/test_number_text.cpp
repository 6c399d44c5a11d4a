// Display and entry of numbers: fixed decimals with the locale separator, the "is it a number" test, the exact
// ratio behind the word conversions, and the phase words.
#include <gtest/gtest.h>

#include "chip/ExactRatio.h"
#include "chip/NumberText.h"
#include "chip/modEditDialogSubs.h"

namespace {

// Fixes the decimal separator for one block. The constructor installs its own source and keeps the
// one it replaced; the destructor puts that back, so a test that returns early from an ASSERT
// still leaves the following tests their separator.
struct SepScope {
  explicit SepScope(const char* sep) {
    // The lambda owns a copy of the text, so the source does not depend on the caller's pointer.
    previous = SetDecimalSepSource([s = std::string(sep)] { return s; });
  }
  ~SepScope() { SetDecimalSepSource(previous); }
  std::function<std::string()> previous;
};

TEST(FormatFixed, RoundsHalfAwayFromZeroOnTheFifteenDigitText) {
  SepScope dot(".");
  // The ties tell the rounding rules apart: 2.8125 to three decimals would be 2.812 and 0.5 to
  // none would be 0 if ties went to even. 1e20 is beyond a 64-bit integer, so scaling through one
  // would fail here.
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {99.999999976716936, 9, "99.999999977"},
      {249.99999994179234, 9, "249.999999942"},
      {359.97802734375, 3, "359.978"},
      {2.8125, 3, "2.813"},  // an exact tie
      {-2.8125, 3, "-2.813"},
      {0.0, 9, "0.000000000"},
      {1e-12, 3, "0.000"},
      {-0.0001, 3, "0.000"},  // no "-0.000"
      {123.456, 0, "123"},
      {0.5, 0, "1"},
      {1e20, 2, "100000000000000000000.00"},
      {2.3283064365386963e-10, 11, "0.00000000023"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed(c.v, c.decimals), c.text) << c.v << " " << c.decimals;
  EXPECT_EQ(FormatMask(180.0, "0.000"), "180.000");
  // A mask without digits after its point shows no separator either.
  EXPECT_EQ(FormatMask(7.0, "0."), "7");
}

TEST(FormatFixed, UsesTheLocaleSeparator) {
  SepScope comma(",");
  EXPECT_EQ(FormatFixed(99.999999976716936, 9), "99,999999977");
  EXPECT_EQ(GetDecimalSepCode(), ',');
}

// An unset source and a source that returns an empty string are two different paths, and both must
// end at the point.
TEST(DecimalSep, IsThePointWhereNoLocaleIsAsked) {
  auto previous = SetDecimalSepSource({});
  EXPECT_EQ(GetDecimalSep(), ".");
  SetDecimalSepSource([] { return std::string(); });  // a query that has no answer
  EXPECT_EQ(GetDecimalSep(), ".");
  SetDecimalSepSource(previous);
}

TEST(ParseNumber, AcceptsNumbersInTheLocaleNotationOnly) {
  SepScope comma(",");
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"100", true, 100}, {" 12,5 ", true, 12.5}, {"-3", true, -3},    {"+3", true, 3},
      {",5", true, 0.5},  {"5,", true, 5},        {"1E3", true, 1000}, {"2,5e-1", true, 0.25},
      {"", false, 0},     {",", false, 0},        {"12.5", false, 0},  {"1,2,3", false, 0},
      {"abc", false, 0},  {"1E", false, 0},       {"E5", false, 0},    {"1e999", false, 0},
  };
  for (const auto& c : cases) {
    // The start value shows that a refused text leaves the output alone: after "1E" the variable
    // must still be -42.
    double v = -42;
    EXPECT_EQ(ParseNumber(c.text, v), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -42) << c.text;
  }
}

TEST(RatioHalfEven, IsExactIncludingTies) {
  const unsigned __int128 two32 = static_cast<unsigned __int128>(1) << 32;
  const unsigned __int128 two48 = static_cast<unsigned __int128>(1) << 48;
  struct Case {
    // Each row is a * mul / b. 100 * 2^32 / 250 is 1717986918.4 and goes down, 0.001 gives
    // 17179.87 and goes up. 562949953421312 is 2^49, so with 2^48 on top the quotient is exactly a
    // / 2.
    double a;
    unsigned __int128 mul;
    double b;
    long long expected;
  } cases[] = {
      {100, two32, 250, 1717986918},
      {125, two32, 250, 2147483648LL},
      {0.001, two32, 250, 17180},
      {1, two48, 562949953421312.0, 0},    // exactly 0.5: to even
      {3, two48, 562949953421312.0, 2},    // exactly 1.5: to even
      {5, two48, 562949953421312.0, 2},    // exactly 2.5: to even
      {-5, two48, 562949953421312.0, -2},  // symmetric
      {0.3, 10, 1, 3},                     // 0.3 is taken as typed, not as its binary neighbour
      {250, two48, 250, 281474976710656LL},
  };
  for (const auto& c : cases) {
    const auto r = RatioHalfEven(c.a, c.mul, c.b);
    ASSERT_TRUE(r.has_value()) << c.a;
    EXPECT_EQ(static_cast<long long>(*r), c.expected) << c.a << "/" << c.b;
  }
  // Neither a zero divisor nor a quotient near 10^614, far beyond 128 bits, has a result.
  EXPECT_FALSE(RatioHalfEven(1, two32, 0).has_value());
  EXPECT_FALSE(RatioHalfEven(1e300, two48, 1e-300).has_value());
}

// One step is 360 / 16384 = 0.02197265625 degrees. 0.010986328125 is half a step and goes to 0,
// 0.032958984375 is one and a half and goes to 2, so ties go to even. A negative angle keeps its
// sign instead of wrapping: -90 gives -4096.
TEST(PhaseWords, FollowTheFourteenBitGrid) {
  struct Case {
    double deg;
    int pow;
  } cases[] = {{359.978, 16383}, {180, 8192}, {0.010986328125, 0}, {0.032958984375, 2}, {0, 0}, {-90, -4096}};
  for (const auto& c : cases) EXPECT_EQ(CalcPOW(c.deg), c.pow) << c.deg;
  EXPECT_DOUBLE_EQ(CalcPhaseDeg(16383), 359.97802734375);
  EXPECT_EQ(FormatMask(CalcPhaseDeg(16383), "0.000"), "359.978");
}

}  // namespace
