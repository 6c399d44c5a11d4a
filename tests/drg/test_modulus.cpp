// The programmable modulus arithmetic: M/N against the base tuning word, modulus limit and modulus step, the
// output frequency, and the desired frequency turned into M/N in lowest terms.
#include <gtest/gtest.h>

#include "chip/mEvalBoard.h"
#include "regmap/modNumBase.h"

namespace {

std::string Hex8(const Decimal& d) { return cbaseDec2HexStr(d, 8); }

TEST(Modulus, RegisterValuesOfADivideRatio) {
  struct Case {
    const char* m;
    const char* n;
    const char* bftw;
    const char* modStep;
    const char* fout;  // at 250 MHz, nine decimals
  } cases[] = {
      {"1", "3", "55555555", "00000001", "83.333333333"},
      {"1", "25", "0A3D70A3", "00000015", "10.000000000"},
      {"2", "6", "55555555", "00000002", "83.333333333"},
      {"1", "2", "80000000", "00000000", "125.000000000"},
      {"4294967295", "4294967296", "FFFFFFFF", "00000000", "249.999999942"},
      {"6", "5", "33333333", "00000001", "300.000000000"},  // above the clock: the window flags it, not refuses
  };
  for (const auto& c : cases) {
    const Decimal bftw = CalcBFTW(c.m, c.n, 32);
    const Decimal step = CalcMODStep(bftw, c.m, c.n, 32);
    EXPECT_EQ(Hex8(bftw), c.bftw) << c.m << "/" << c.n;
    EXPECT_EQ(Hex8(step), c.modStep) << c.m << "/" << c.n;
    EXPECT_EQ(CalcFoPM(bftw, c.n, step, 250, 32).ToFixed(9), c.fout) << c.m << "/" << c.n;
    EXPECT_EQ(Decimal::FromDouble(CalcFoMN(c.m, c.n, 250)).ToFixed(9), c.fout) << c.m << "/" << c.n;
    // Back from the register words: the same M, exactly.
    EXPECT_EQ(CalcM_PM(bftw, c.n, step, 32), Decimal::Parse(c.m)) << c.m << "/" << c.n;
  }
  EXPECT_EQ(CalcBFTW(1, 3, 32).ToString(), "1431655765");
  EXPECT_EQ(CalcMODStep(171798691, 1, 25, 32).ToString(), "21");
}

TEST(Modulus, TextsThatAreNoNumbersRaiseError5InOrder) {
  struct Case {
    NumArg bftw, lmt, step;
    const char* description;
  } cases[] = {
      {"x", "y", "z", "Invalid BFTW parameter, numeric only values allowed"},
      {"1", "y", "z", "Invalid MODLimit parameter, numeric only values allowed"},
      {"1", "3", "", "Invalid MODStep parameter, numeric only values allowed"},
  };
  for (const auto& c : cases) {
    for (const char* source : {"CalcFoPM()", "CalcM_PM()"}) {
      try {
        if (std::string(source) == "CalcFoPM()")
          CalcFoPM(c.bftw, c.lmt, c.step, 250, 32);
        else
          CalcM_PM(c.bftw, c.lmt, c.step, 32);
        ADD_FAILURE() << source << " raised nothing";
      } catch (const ErrRecord& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Source(), source);
        EXPECT_EQ(e.Description(), c.description);
      }
    }
  }
  EXPECT_EQ(CalcFoPM("1431655765", "3", "&h1", 250, 32).ToFixed(9), "83.333333333") << "numeric texts are fine";
}

TEST(Modulus, DesiredFrequencyToDivideRatio) {
  struct Case {
    double fout, clk;
    const char* m;
    const char* n;
  } cases[] = {
      {10, 250, "1", "25"},
      {83.333333333, 250, "83333333333", "250000000000"},
      {300, 250, "6", "5"},
      {125, 250, "1", "2"},
      {0.001, 250, "1", "250000"},
      {1e-9, 250, "1", "250000000000"},  // its text carries an exponent
      {1.23456789012345e-12, 250, "24691357802469", "5000000000000000000000000000"},
      {2.5e20, 250, "1000000000000000000", "1"},  // large, text with an exponent too
      {33.3333333333333, 99.9999999999999, "1", "3"},
  };
  for (const auto& c : cases) {
    Decimal M = 7, N = 9;
    ASSERT_TRUE(FoutToMN(c.fout, c.clk, M, N)) << c.fout;
    EXPECT_EQ(M.ToString(), c.m) << c.fout;
    EXPECT_EQ(N.ToString(), c.n) << c.fout;
  }
}

TEST(Modulus, DesiredFrequencyThatGivesNoRatioLeavesMAndNAlone) {
  for (double f : {0.0, -10.0, 1.23456789012345e-20, 1e-40, 1e30}) {
    Decimal M = 7, N = 9;
    EXPECT_FALSE(FoutToMN(f, 250, M, N)) << f;
    EXPECT_EQ(M, Decimal(7)) << f;
    EXPECT_EQ(N, Decimal(9)) << f;
  }
  Decimal M = 7, N = 9;
  EXPECT_FALSE(FoutToMN(10, 0, M, N));
  EXPECT_EQ(M, Decimal(7));
}

// 27-digit M and N as the window takes them: their product with the clock leaves the decimal range, their ratio does
// not.
TEST(Modulus, HugeMAndNWithAnOrdinaryRatioGiveTheirFrequency) {
  EXPECT_EQ(Decimal::FromDouble(CalcFoMN(Decimal::Parse("320000000000000000000000000"),
                                         Decimal::Parse("330000000000000000000000000"), 250))
                .ToFixed(9),
            "242.424242424");
}

TEST(Modulus, ZeroDenominatorsRaiseDivisionByZero) {
  EXPECT_THROW(CalcBFTW(1, 0, 32), DecimalError);
  EXPECT_THROW(CalcFoPM(0, 0, 0, 250, 32), DecimalError);
  EXPECT_THROW(CalcFoMN(1, 0, 250), DecimalError);
}

}  // namespace
