// The program's own board object driving the simulated board: what it writes must be what the chip holds, and what
// it reads back must be what the chip holds, in every transfer mode.

#include <gtest/gtest.h>

#include "tests/common/SimRigTest.h"

namespace {

// A '1' stands where (i * 5 + seed) % 3 is 0, so the text repeats every three characters and only
// seed % 3 matters: width 6 gives 100100 for seed 0, 010010 for seed 1 and 001001 for seed 2.
std::string Pattern(int width, int seed) {
  std::string s;
  for (int i = 0; i < width; ++i) s += ((i * 5 + seed) % 3 == 0) ? '1' : '0';
  return s;
}

class SimWithBoardObject : public SimRigTest {
 protected:
  void IOUpdate() { bd->PulseIOUpdate(); }
  // The text of register 0 is fetched after the bit order is set, so that it carries the new
  // setting to the chip. A failed ASSERT leaves only this helper, so the test checks the chip's
  // bit order itself.
  void LoadReg0WithLsbFirst(bool lsbFirst) {
    bd->SetSPI_LSB_First(lsbFirst);
    std::string reg0;
    bd->RegMapNew().GetRegValue(0, reg0);
    ASSERT_TRUE(bd->SerialLoad(0, reg0));
    IOUpdate();
  }
};

TEST_F(SimWithBoardObject, SerialLoadAndReadAgreeWithTheChipInBothBitOrders) {
  ASSERT_EQ(backend->HostID(0), SimRig::kIdentity);
  for (bool lsbFirst : {false, true, false}) {
    LoadReg0WithLsbFirst(lsbFirst);
    ASSERT_EQ(Chip().LsbFirst(), lsbFirst);
    for (int address : {2, 3, 4, 6, 8}) {
      SCOPED_TRACE(testing::Message() << "lsbFirst " << lsbFirst << " register " << address);
      // Adding lsbFirst shifts the pattern, so a value left over from the previous bit order
      // cannot pass.
      const std::string value = Pattern(Chip().RegisterWidth(address), address + lsbFirst);
      ASSERT_TRUE(bd->SerialLoad(address, value));
      IOUpdate();
      EXPECT_EQ(Chip().ActiveValue(address), value);
      // Spoils the stored value, so that a read answered from the map instead of the chip would
      // not match.
      bd->RegMapCur().SetRegValue(address, "stale");
      std::string read;
      ASSERT_TRUE(bd->SerialRead(address, read));
      EXPECT_EQ(read, value);
    }
  }
  EXPECT_TRUE(notes.boxes.empty());
}

TEST_F(SimWithBoardObject, ProfileRegisterReadsAndPllLock) {
  for (int p = 0; p < 8; ++p) ASSERT_TRUE(bd->SerialLoad(9 + p, Pattern(48, p)));
  IOUpdate();
  bd->SetActiveProfile(5);
  EXPECT_EQ(Chip().ActiveProfile(), 5);
  std::string read;
  // Register 10 holds profile 1 while profile 5 is active. Pattern(48, 5) differs from Pattern(48,
  // 1), so an answer taken from the active profile would show.
  ASSERT_TRUE(bd->SerialRead(10, read));
  EXPECT_EQ(read, Pattern(48, 1));
  EXPECT_EQ(Chip().ActiveProfile(), 5);

  EXPECT_EQ(bd->GetPLLLockStatus(), 0);  // default: PLL bypassed
  Chip().SetExternalClkFreq(25);
  ASSERT_TRUE(bd->SerialLoad(1, "0001010000000010"));  // PLL on, x10: 250 MHz
  IOUpdate();
  EXPECT_EQ(bd->GetPLLLockStatus(), 1);
}

TEST_F(SimWithBoardObject, ResetStrobeResetsChipAndMaps) {
  ASSERT_TRUE(bd->SerialLoad(3, Pattern(32, 1)));
  IOUpdate();
  bd->PulseReset();
  EXPECT_EQ(Chip().ActiveValue(3), std::string(32, '0'));
  std::string read;
  ASSERT_TRUE(bd->SerialRead(3, read));
  EXPECT_EQ(read, std::string(32, '0'));
}

TEST_F(SimWithBoardObject, ParallelLoadAndRead) {
  bd->SetSer_ParB(0);
  bd->WritePortBuffVal(0);
  ASSERT_TRUE(bd->ParallelLoad(2, "10100101"));
  IOUpdate();
  EXPECT_EQ(Chip().ActiveValue(2).substr(24), "10100101");
  std::string read;
  ASSERT_TRUE(bd->ParallelRead(2, read));
  EXPECT_EQ(read, "10100101");
  // Emptied so that the first read's result cannot pass for the second's.
  read.clear();
  ASSERT_TRUE(bd->ParallelRead1(2, read));
  EXPECT_EQ(read, "10100101");
}

}  // namespace
