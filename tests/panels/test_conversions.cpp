// Frequency, phase and DAC words against engineering units, exact to the unit for every tuning word width up to 48.
#include <gtest/gtest.h>

#include "chip/NumberText.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditOutFreq.h"

namespace {

struct DotSep {
  DotSep() {
    previous = SetDecimalSepSource([] { return std::string("."); });
  }
  ~DotSep() { SetDecimalSepSource(previous); }
  std::function<std::string()> previous;
};

TEST(CalcFTW, RoundsTheExactQuotientHalfToEven) {
  struct Case {
    double fout, clk;
    int n;
    const char* word;
  } cases[] = {
      {100, 250, 32, "1717986918"},
      {125, 250, 32, "2147483648"},
      {0.001, 250, 32, "17180"},
      {249.999999941792, 250, 32, "4294967295"},
      {250, 250, 32, "4294967296"},  // no clipping here
      {-100, 250, 32, "-1717986918"},
      {3e-9, 8.589934592, 32, "2"},     // 1.5 -> 2
      {5e-9, 8.589934592, 32, "2"},     // 2.5 -> 2
      {7e-9, 8.589934592, 32, "4"},     // 3.5 -> 4
      {1, 562949953421312.0, 48, "0"},  // 0.5 -> 0: a quotient rounded to 28 digits first would miss these
      {3, 562949953421312.0, 48, "2"},
      {100, 250, 48, "112589990684262"},  // 112589990684262.4
      {123.456789012345, 250, 48, "138999987248089"},
      {100, 250, 0, "0"},
      {100, 0, 32, "0"},    // no clock, no grid
      {0, 1e-40, 32, "0"},  // a clock below the decimal type's resolution: 0 is still 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(CalcFTW(c.fout, c.clk, c.n).ToString(), c.word) << c.fout << " " << c.clk << " " << c.n;
}

// A clock that the decimal type rounds to 0 makes every other frequency a word beyond all ranges: the overflow its
// numbers raise for such words, never a division by zero.
TEST(CalcFTW, AClockTooSmallForTheDecimalTypeOverflows) {
  try {
    CalcFTW(1, 1e-40, 32);
    ADD_FAILURE() << "no error";
  } catch (const DecimalError& e) {
    EXPECT_EQ(e.Number(), kErrOverflow) << e.what();
  }
}

// For every width the word is the nearest one: |Fout * 2^N - w * SysClk| <= SysClk / 2, ties to the even word.
// All products are exact in the decimal type for the inputs used.
TEST(CalcFTW, IsTheNearestWordForEveryWidthUpTo48) {
  const double fouts[] = {0.001, 1, 12.5, 33.333333333, 99.999999999, 100, 124.999999999, 187.654321987};
  const double clks[] = {250, 200, 1000, 3.2, 8.589934592};
  for (int n = 1; n <= 48; ++n) {
    for (double clk : clks) {
      for (double f : fouts) {
        if (f >= clk) continue;
        const Decimal w = CalcFTW(f, clk, n);
        const Decimal S = Decimal::FromDouble(clk);
        const Decimal d = (Decimal::FromDouble(f) * Decimal::Pow2(n) - w * S) * Decimal(2);
        ASSERT_LE(d.Abs(), S) << f << "/" << clk << " N " << n;
        if (d.Abs() == S) {
          ASSERT_EQ(Decimal::Mod(w, 2), Decimal(0)) << "tie " << f << "/" << clk << " N " << n;
        }
      }
    }
  }
}

TEST(CalcFout, GivesTheFrequencyOfAWord) {
  DotSep dot;
  EXPECT_EQ(CalcFout(Decimal(1717986918), 250, 32).ToFixed(9), "99.999999977");
  EXPECT_EQ(CalcFout(std::string("1717986918"), 250, 32).ToFixed(9), "99.999999977");
  EXPECT_EQ(CalcFout(Decimal(4294967295LL), 250, 32).ToFixed(9), "249.999999942");
  EXPECT_EQ(CalcFout(Decimal(1431655766), 3, 32).ToString(), "1.0000000004656612873077392578");
  EXPECT_EQ(CalcFout(std::string("not a word"), 250, 32), Decimal(0));
  EXPECT_EQ(FormatFreq(CalcFout(Decimal(1717986918), 250, 32).ToDouble(), 32, 250), "99.999999977");
}

// The shown frequency of a word agrees with the exact value SysClk * w / 2^N rounded to the decimals shown, for
// every width up to 48 (words spread over each width's range, the largest included).
TEST(CalcFout, AgreesWithExactArithmeticForEveryWidthUpTo48) {
  unsigned long long seed = 12345;
  for (int n = 1; n <= 48; ++n) {
    const long long maxWord = (1LL << n) - 1;
    for (int i = 0; i < 12; ++i) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      const long long w =
          i == 0 ? maxWord : static_cast<long long>((seed >> 11) % static_cast<unsigned long long>(maxWord + 1));
      const int k = 12;  // decimals compared
      // exact: round_half_even(250 * w * 10^k / 2^n) in 128-bit integers
      unsigned __int128 num = static_cast<unsigned __int128>(250) * static_cast<unsigned __int128>(w);
      for (int j = 0; j < k; ++j) num *= 10;
      const unsigned __int128 den = static_cast<unsigned __int128>(1) << n;
      unsigned __int128 q = num / den;
      const unsigned __int128 r = num % den;
      if (2 * r > den || (2 * r == den && (q & 1))) ++q;
      std::string digits;
      for (unsigned __int128 t = q; t; t /= 10) digits.insert(digits.begin(), char('0' + int(t % 10)));
      if (digits.size() <= static_cast<size_t>(k)) digits.insert(0, k + 1 - digits.size(), '0');
      digits.insert(digits.size() - k, ".");
      ASSERT_EQ(CalcFout(Decimal(w), 250, n).ToFixed(k), digits) << "N " << n << " w " << w;
    }
  }
}

TEST(GetFreqFormatMask, CarriesOneDecimalBeyondTheResolution) {
  DotSep dot;
  EXPECT_EQ(GetFreqFormatMask(32, 250.0), "0.000000000");
  EXPECT_EQ(GetFreqFormatMask(32), "0.00000000000");
  EXPECT_EQ(GetFreqFormatMask(32, 25.0), "0.0000000000");
  EXPECT_EQ(GetFreqFormatMask(32, 4294967296.0), "0.");                // resolution of 1 MHz
  EXPECT_EQ(GetFreqFormatMask(32, 0.0), "0." + std::string(40, '0'));  // no significant digit at all
  EXPECT_EQ(GetFreqFormatMask(48, 250.0), "0.00000000000000");
  EXPECT_EQ(FormatFreq(0, 32, 250), "0.000000000");
  EXPECT_EQ(FormatFreq(249.99999994179234, 32, 250), "249.999999942");
}

TEST(FormatFreq, UsesTheLocaleSeparator) {
  auto previous = SetDecimalSepSource([] { return std::string(","); });
  EXPECT_EQ(GetFreqFormatMask(32, 250.0), "0.000000000");
  EXPECT_EQ(FormatFreq(99.999999976716936, 32, 250), "99,999999977");
  SetDecimalSepSource(previous);
}

TEST(DACWords, ClipAboveOnlyAndRoundToEven) {
  DotSep dot;
  EXPECT_EQ(CalcDACWord(0.010, 2460), 1023);
  EXPECT_EQ(CalcDACWord(0, 2460), -1);
  EXPECT_EQ(CalcDACWord(CalcDACCurrent(511, 4620), 4620), 511);
  EXPECT_EQ(CalcDACWord(-1, 4620), -32768);  // held within 16 bits
  EXPECT_EQ(FormatMask(CalcDACCurrent(1023, 2460) * 1000, "0.000"), "8.575");
  EXPECT_EQ(FormatMask(CalcDACCurrent(0, 4620) * 1000, "0.000"), "0.004");
  EXPECT_EQ(FormatMask(CalcDACCurrent(1023, 4620) * 1000, "0.000"), "4.566");
}

TEST(GetOpMode, FirstMatchingBitWins) {
  auto reg0 = [](std::initializer_list<int> bits) {
    std::string s(32, '0');
    for (int b : bits) s[31 - b] = '1';
    return s;
  };
  struct Case {
    std::string reg;
    int mode;
  } cases[] = {{reg0({}), 0},       {reg0({11}), 1},     {reg0({28}), 2}, {reg0({16}), 3},
               {reg0({16, 11}), 3}, {reg0({28, 11}), 2}, {reg0({12}), 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetOpMode(c.reg), c.mode) << c.reg;
}

}  // namespace
