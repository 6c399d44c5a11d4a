// The modulus rules every front end shares: which M/N pairs may be written and what a refusal says, how the DRG
// window marks its values, and the register fields the words leave behind and give back.
#include <gtest/gtest.h>

#include "chip/Modulus.h"

namespace {

using Kind = ModulusRefusal::Kind;

TEST(ModulusRules, PairsAFrontEndMayWriteAndTheRefusalOfTheOthers) {
  struct Case {
    const char* m;
    const char* n;
    std::optional<Kind> kind;
    char which;
    const char* message;
  } cases[] = {
      {"1", "3", {}, 0, ""},
      {"4294967294", "4294967295", {}, 0, ""},  // the largest pair
      {"5.0", "10", {}, 0, ""},                 // whole, though written with a point
      {"1.5", "2", Kind::NotWhole, 'M', "modulus M 1.5 is not a whole number: 1 to 1"},
      {"1", "2.5", Kind::NotWhole, 'N', "modulus N 2.5 is not a whole number: 2 to 4294967295"},
      {"0", "0", Kind::NotPositive, 'M', "modulus M 0 is out of range: 1 to 4294967294"},
      {"-1", "2", Kind::NotPositive, 'M', "modulus M -1 is out of range: 1 to 1"},
      {"1", "-3", Kind::NotPositive, 'N', "modulus N -3 is out of range: 2 to 4294967295"},
      {"1", "4294967296", Kind::TooWide, 'N', "modulus N 4294967296 is out of range: 2 to 4294967295"},
      {"1099511627776", "2199023255552", Kind::TooWide, 'N',
       "modulus N 2199023255552 is out of range: 2 to 4294967295"},
      {"1", "1", Kind::MNotBelowN, 'N', "modulus N 1 is out of range: 2 to 4294967295"},
      {"5", "5", Kind::MNotBelowN, 'M', "modulus M 5 is out of range: 1 to 4 (below N)"},
      {"3", "2", Kind::MNotBelowN, 'M', "modulus M 3 is out of range: 1 to 1 (below N)"},
  };
  for (const Case& c : cases) {
    const auto problem = ModulusProblem(Decimal::Parse(c.m), Decimal::Parse(c.n));
    ASSERT_EQ(problem.has_value(), c.kind.has_value()) << c.m << "/" << c.n;
    if (!problem) continue;
    EXPECT_EQ(problem->kind, *c.kind) << c.m << "/" << c.n;
    EXPECT_EQ(problem->which, c.which) << c.m << "/" << c.n;
    EXPECT_EQ(problem->message, c.message);
  }
}

TEST(ModulusRules, AcceptedPairsFitTheFieldsAndReadBackExactly) {
  const char* pairs[][2] = {{"1", "3"}, {"1", "25"}, {"4294967294", "4294967295"}, {"2", "6"}};
  for (const auto& [m, n] : pairs) {
    const Decimal M = Decimal::Parse(m), N = Decimal::Parse(n);
    ASSERT_FALSE(ModulusProblem(M, N)) << m << "/" << n;
    const ModulusWords w = ModulusWordsFor(M, N);
    const ModulusFields f = ModulusFieldsOf(w);
    // Nothing is cut on the way into the fields...
    EXPECT_EQ(Decimal(f.bftw), w.bftw) << m << "/" << n;
    EXPECT_EQ(Decimal(f.limit), w.modLimit) << m << "/" << n;
    EXPECT_EQ(Decimal(f.step), w.modStep) << m << "/" << n;
    // ...and the fields give M and N back.
    const ModulusReadBack r = ReadBackModulus(f, 250);
    EXPECT_EQ(r.M, M) << m << "/" << n;
    EXPECT_EQ(r.N, N) << m << "/" << n;
  }
  EXPECT_EQ(ReadBackModulus(ModulusFieldsOf(ModulusWordsFor(1, 3)), 250).foutMHz.ToFixed(9), "83.333333333");
  // No limit: the base word is a plain tuning word.
  const ModulusReadBack plain = ReadBackModulus({0x80000000u, 0, 0}, 250);
  EXPECT_EQ(plain.foutMHz, Decimal(125));
  EXPECT_TRUE(plain.M.IsZero());
}

TEST(ModulusRules, WhatAWordLeavesInItsFieldAndHowTheFieldsAreFound) {
  struct Case {
    const char* word;
    uint32_t field;
    const char* hex;
  } cases[] = {
      {"171798691", 171798691u, "0A3D70A3"},
      {"4294967295", 4294967295u, "FFFFFFFF"},
      {"4294967296", 0u, "00000000"},
      {"4294967297", 1u, "00000001"},
      {"21.75", 21u, "00000015"},
      {"-3", 3u, "00000003"},
      {"79228162514264337593543950335", 4294967295u, "FFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModulusFieldWord(Decimal::Parse(c.word)), c.field) << c.word;
    EXPECT_EQ(ModulusFieldHex(c.field), c.hex) << c.word;
  }
  // Register 6: limit in bits 63..32, base word below; register 7: step in bits 31..0 (its upper half is the ramp's).
  const std::string reg6 = std::string(30, '0') + "11" + std::string(31, '0') + "1";
  const std::string reg7 = std::string(32, '1') + std::string(28, '0') + "0101";
  EXPECT_EQ(ModulusFieldsIn(reg6, reg7), (ModulusFields{1, 3, 5}));
  EXPECT_EQ(ModulusFieldsIn("", ""), ModulusFields{});
}

TEST(ModulusRules, TheWindowsMarks) {
  struct Case {
    const char* m;
    const char* n;
    ModulusMark mMark, nMark;
  } cases[] = {
      {"1", "3", ModulusMark::None, ModulusMark::None},
      {"1", "4294967296", ModulusMark::None, ModulusMark::None},  // 2^32 itself is not marked
      {"1", "4294967297", ModulusMark::None, ModulusMark::Bad},
      {"5", "5", ModulusMark::None, ModulusMark::None},  // M = N is not marked
      {"6", "5", ModulusMark::Bad, ModulusMark::None},
      {"0", "0", ModulusMark::Bad, ModulusMark::Bad},
      {"1.5", "3", ModulusMark::NotWhole, ModulusMark::None},
      {"1", "5.0", ModulusMark::None, ModulusMark::NotWhole},  // the text shown carries a fraction part
      {"7.5", "3", ModulusMark::Bad, ModulusMark::None},       // red wins over dark yellow
  };
  for (const Case& c : cases) {
    const ModulusFlags f = FlagModulus(Decimal::Parse(c.m), Decimal::Parse(c.n));
    EXPECT_EQ(f.m.Mark(), c.mMark) << c.m << "/" << c.n;
    EXPECT_EQ(f.n.Mark(), c.nMark) << c.m << "/" << c.n;
  }
  const ModulusFlags above = FlagModulus(Decimal::Parse("7.5"), 3);
  EXPECT_TRUE(above.m.aboveN && above.m.notWhole && !above.m.zero && !above.m.tooWide);
  EXPECT_EQ(FlagModulusWord(Decimal::Pow2(32)).Mark(), ModulusMark::None);
  EXPECT_EQ(FlagModulusWord(Decimal::Pow2(32) + Decimal(1)).Mark(), ModulusMark::Bad);
}

}  // namespace
