// System clock, active profile and the plain properties of the board object.

#include "tests/common/SimRigTest.h"

// The board object as start-up leaves it, on one simulated board.
using BoardTest = SimRigTest;

namespace {

TEST_F(BoardTest, SysClkFollowsTheEditedRegister1AndTheExternalClock) {
  struct Case {
    const char* reg1;  // out-div, 2x, N (5 bits), 3 bits, PLL power-down, bit, in-div, 3 bits
    double extClk;
    double sysClk;
  };
  const Case cases[] = {
      {"0000000000000000", 100, 3200},                                         // N = 0 counts as 32
      {"0001010000000000", 25, 250},                                           // N = 10
      {"0000000000000000", 25, 800},          {"0000101000001000", 100, 250},  // input divider, N = 5
      {"1001010000000000", 25, 125},                                           // output divider
      {"0101010000000000", 25, 500},                                           // 2x multiplier
      {"1101010000001000", 50, 250},                                           // all dividers and the multiplier
      {"0001010000100000", 123.456, 123.456},  // PLL powered down: the external clock exactly
      {"1111111111111111", 7.5, 7.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reg1);
    bd->RegMapNew().SetRegValue(1, c.reg1);
    bd->SetExternalClkFreq(c.extClk);
    EXPECT_DOUBLE_EQ(bd->SysClk(), c.sysClk);
  }
  bd->SetSysClk(1);  // refused without a word
  EXPECT_DOUBLE_EQ(bd->SysClk(), 7.5);
  EXPECT_TRUE(Trace().empty());

  // Only the edited map counts.
  bd->RegMapCur().SetRegValue(1, "0001010000000000");
  EXPECT_DOUBLE_EQ(bd->SysClk(), 7.5);
  EXPECT_DOUBLE_EQ(cQD4107EvalBd::CalcSysClk(10, 0, 31, 1, 1, 1), 155);
}

TEST_F(BoardTest, ActiveProfileByPinsSendsPortAOnce) {
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    Sim().ClearTrace();
    bd->SetActiveProfile(p);
    EXPECT_EQ(bd->ActiveProfile(), p);
    EXPECT_EQ(bd->P2() * 4 + bd->P1() * 2 + bd->P0(), p);
    EXPECT_EQ(Trace(), std::vector<std::string>{Wire(0, {1, static_cast<uint8_t>(0x02 | p << 4)})});
    EXPECT_EQ(Chip().ActiveProfile(), p);
  }
  std::string reg0;
  bd->RegMapNew().GetRegValue(0, reg0);
  EXPECT_EQ(reg0, std::string(32, '0')) << "the pins leave register 0 alone";
}

TEST_F(BoardTest, ActiveProfileByRegister0LoadsItAndPulsesIOUpdate) {
  std::string reg0(32, '0');
  reg0[4] = '1';  // bit 27: internal profile control
  bd->RegMapNew().SetRegValue(0, reg0);
  bd->SetSCLK(1);
  bd->WritePortBuffVal(2);
  for (int p : {3, 0, 7, 5}) {
    SCOPED_TRACE(p);
    Sim().ClearTrace();
    const int updates = Chip().IOUpdateCount();
    bd->SetActiveProfile(p);
    std::string expected = reg0;
    for (int i = 0; i < 3; ++i) expected[9 + i] = (p >> (2 - i) & 1) ? '1' : '0';
    std::string inNew, inCur;
    bd->RegMapNew().GetRegValue(0, inNew);
    bd->RegMapCur().GetRegValue(0, inCur);
    EXPECT_EQ(inNew, expected);
    EXPECT_EQ(inCur, expected);
    EXPECT_EQ(Trace(), (std::vector<std::string>{WireBits("00000000" + expected), "0>1,10", "0>1,2"}));
    EXPECT_EQ(Chip().IOUpdateCount(), updates + 1);
    EXPECT_EQ(Chip().ActiveProfile(), p);
    EXPECT_EQ(bd->ActiveProfile(), p);
    EXPECT_EQ(bd->P2() * 4 + bd->P1() * 2 + bd->P0(), 0) << "the pins stay";
  }
}

TEST_F(BoardTest, CreationDefaultsAndPlainProperties) {
  EXPECT_DOUBLE_EQ(bd->ExternalClkFreq(), 250);
  EXPECT_DOUBLE_EQ(bd->DACRset(), 4620);
  EXPECT_EQ(bd->N(), Decimal(250));
  EXPECT_EQ(bd->M(), Decimal(1));
  EXPECT_TRUE(bd->AutoIOUpdate());
  EXPECT_FALSE(bd->Enabled());
  EXPECT_TRUE(bd->RegMapCur().RegMapDefFileLoaded());
  EXPECT_TRUE(bd->RegMapNew().RegMapDefFileLoaded());
  EXPECT_TRUE(notes.boxes.empty());

  bd->SetAutoIOUpdate(false);
  bd->SetN(Decimal(7));
  EXPECT_FALSE(bd->AutoIOUpdate());
  EXPECT_EQ(bd->N(), Decimal(7));

  // SPI_LSB_First reads what the chip was given and sets what the user edits.
  bd->SetSPI_LSB_First(true);
  EXPECT_FALSE(bd->SPI_LSB_First());
  int bit = 0;
  bd->RegMapNew().GetRegBitValue(0, 23, bit);
  EXPECT_EQ(bit, 1);
}

TEST_F(BoardTest, AMissingDefinitionFileIsToldOncePerMap) {
  cQD4107EvalBd other(usb, "/nonexistent/RMDefFile.txt");
  ASSERT_EQ(notes.boxes.size(), 2u);
  for (const auto& box : notes.boxes) {
    EXPECT_EQ(box.text, "Error opening register map definition file.");
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
  }
  EXPECT_FALSE(other.RegMapCur().RegMapDefFileLoaded());
  // The maps are empty, yet nothing breaks.
  std::string v = "untouched";
  EXPECT_FALSE(other.SerialRead(3, v));
  EXPECT_EQ(other.ActiveProfile(), 0);
  EXPECT_DOUBLE_EQ(other.SysClk(), 250 * 32);
}

}  // namespace
