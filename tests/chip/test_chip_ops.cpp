// The chip operations every front end calls, on the shared simulated-board rig: what reaches the chip, what the two
// maps hold afterwards, and what is refused before anything is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chip/ChipOps.h"
#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "regmap/ChipRegs.h"
#include "tests/common/SimRigTest.h"

namespace {

const std::string kZero32(32, '0');

class ChipOps : public SimRigTest {
 protected:
  std::function<std::string()> sep = SetDecimalSepSource([] { return std::string("."); });
  ~ChipOps() override { SetDecimalSepSource(sep); }
};

// The word a front end makes of a double (at its 15 digits, as every double enters the word conversions); nothing
// when it refuses the value.
std::optional<uint32_t> ToneFTWFor(double mhz, double sysClk) {
  const auto v = ExactOf(mhz);
  try {
    if (v) return FrequencyWordOf(*v, sysClk, "f");
  } catch (const OpError&) {
  }
  return std::nullopt;
}
std::optional<int> TonePOWFor(double deg) {
  const auto v = ExactOf(deg);
  try {
    if (v) return PhaseWordOf(*v, "p");
  } catch (const OpError&) {
  }
  return std::nullopt;
}

TEST_F(ChipOps, ToneWordsAndTheirLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double mhz, clk;
    std::optional<uint32_t> ftw;
  } cases[] = {
      {100, 250, 1717986918u}, {0, 250, 0u},      {249.99999994, 250, 4294967295u},
      {249.99999999, 250, {}},  // rounds to 2^32
      {250, 250, {}},          {-0.001, 250, {}}, {10, 0, {}},
      {nan, 250, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ToneFTWFor(c.mhz, c.clk), c.ftw) << c.mhz << " at " << c.clk;
  EXPECT_DOUBLE_EQ(MaxToneMHz(250), 249.999999941792339086532592773);

  struct Phase {
    double deg;
    std::optional<int> pow;
  } phases[] = {{0, 0}, {90, 4096}, {kMaxToneDeg, 16383}, {359.979, 16383}, {-0.01, 0}, {-90, 12288}, {nan, {}}};
  for (const Phase& p : phases) EXPECT_EQ(TonePOWFor(p.deg), p.pow) << p.deg;
}

TEST_F(ChipOps, SingleToneReachesTheChipAndKeepsWhatItIsNotAskedToChange) {
  SetBoth(kRegPOW, "1100000000000111");
  ASSERT_TRUE(SetTone(*bd, 1717986918u, std::nullopt, true));
  EXPECT_EQ(Chip().ActiveValue(kRegFTW), "01100110011001100110011001100110");
  EXPECT_EQ(Chip().ActiveValue(kRegPOW), "1100000000000111");
  EXPECT_EQ(CurReg(kRegFTW), NewReg(kRegFTW));
  EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{kRegFTW, kRegPOW, kRegASF}));

  ASSERT_TRUE(SetTone(*bd, 0, 8192, false));
  EXPECT_EQ(Chip().ActiveValue(kRegPOW), "1100000000000111") << "waits for I/O update";
  EXPECT_TRUE(Chip().IsPending(kRegPOW));
  ASSERT_TRUE(bd->PulseIOUpdate());
  EXPECT_EQ(Chip().ActiveValue(kRegPOW), "1110000000000000");
}

TEST_F(ChipOps, ProfileToneWritesOnlyItsRegisterAndDoesNotSwitchTheProfile) {
  SetBoth(ProfileReg(3), "11" + std::string(46, '0'));
  ASSERT_TRUE(SetProfileTone(*bd, 3, 1717986918u, 4096, true));
  EXPECT_EQ(Chip().ActiveValue(ProfileReg(3)),
            "11" + std::string("01000000000000") + "01100110011001100110011001100110");
  EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{ProfileReg(3)}));
  EXPECT_EQ(Chip().ActiveProfile(), 0);

  ASSERT_TRUE(SelectProfile(*bd, 3));
  EXPECT_EQ(Chip().ActiveProfile(), 3);
  EXPECT_EQ(bd->ActiveProfile(), 3);
}

TEST_F(ChipOps, WriteAndReadOneRegister) {
  const std::string dac = "00000000000000000000001111111111";
  ASSERT_TRUE(WriteRegister(*bd, kRegDACCTL, dac, false));
  EXPECT_TRUE(Chip().IsPending(kRegDACCTL));
  EXPECT_EQ(NewReg(kRegDACCTL), dac);
  ASSERT_TRUE(bd->PulseIOUpdate());

  SetBoth(kRegDACCTL, kZero32);
  std::string bits;
  ASSERT_TRUE(ReadRegister(*bd, kRegDACCTL, bits));
  EXPECT_EQ(bits, dac);
  EXPECT_EQ(CurReg(kRegDACCTL), dac);

  // A write that does not reach the board: false, and the maps keep what the chip has.
  backend->Faults().FailNth(1);
  EXPECT_FALSE(WriteRegister(*bd, kRegDACCTL, kZero32, true));
  EXPECT_EQ(CurReg(kRegDACCTL), dac);
  EXPECT_EQ(Chip().ActiveValue(kRegDACCTL), dac);
}

TEST_F(ChipOps, LoadAndReadFollowTheMapsWithoutABoard) {
  SimRig offline(0);
  cQD4107EvalBd& b = *offline.board;
  ASSERT_FALSE(b.Connected());
  b.RegMapNew().SetRegValue(kRegFTW, std::string(31, '0') + "1");
  ASSERT_TRUE(LoadRegs(b, {kRegFTW}, true));
  EXPECT_EQ(offline.CurReg(kRegFTW), std::string(31, '0') + "1");
  b.RegMapNew().SetRegValue(kRegFTW, kZero32);
  ASSERT_TRUE(ReadRegs(b, {kRegFTW}));
  EXPECT_EQ(offline.NewReg(kRegFTW), std::string(31, '0') + "1");
}

TEST_F(ChipOps, TypedRampEntryAndLoad) {
  const RampEntry e = EnterRampField(*bd, RampField::Freq1, "250");  // at the clock: clipped, with its message
  EXPECT_EQ(e.word, 4294967295);
  EXPECT_EQ(e.text, "249.999999942");
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(NewReg(kRegDRGLimit), std::string(32, '1') + kZero32);
  EnterRampField(*bd, RampField::RisingRR, "1");
  ASSERT_TRUE(LoadRamp(*bd, true));
  EXPECT_EQ(SerialWriteAddresses(), (std::vector<int>{kRegCFR1, kRegDRGLimit, kRegDRGStep, kRegDRGRate}));
  EXPECT_EQ(Chip().ActiveValue(kRegDRGLimit), std::string(32, '1') + kZero32);
  EXPECT_EQ(FieldOf(Chip().ActiveValue(kRegDRGRate), {kRegDRGRate, 0, 16}), 250u);
}

TEST_F(ChipOps, ModulusWordsReachTheChip) {
  // 1/3 of the clock: base word trunc(2^32 / 3), limit 3, step 2^32 - 3 * base.
  const ModulusWords w = ModulusWordsFor(1, 3);
  EXPECT_EQ(w.bftw, Decimal(1431655765));
  EXPECT_EQ(w.modLimit, Decimal(3));
  EXPECT_EQ(w.modStep, Decimal(1));
  SetBoth(kRegDRGStep, std::string(32, '1') + kZero32);  // the falling step half stays
  ASSERT_TRUE(SetModulus(*bd, 1, 3, true, true));
  EXPECT_EQ(bd->M(), Decimal(1));
  EXPECT_EQ(bd->N(), Decimal(3));
  EXPECT_EQ(Chip().ActiveValue(kRegDRGLimit), std::string(30, '0') + "11" + "01010101010101010101010101010101");
  EXPECT_EQ(Chip().ActiveValue(kRegDRGStep), std::string(32, '1') + std::string(31, '0') + "1");
  EXPECT_THROW(SetModulus(*bd, 1, 0, true, true), ErrRecord);
  EXPECT_EQ(bd->N(), Decimal(3)) << "nothing changes when the words cannot be made";
}

}  // namespace
