// Serial and parallel register transfers, checked byte for byte on the simulated board's wire and against the
// simulated chip's registers.

#include <fstream>
#include <functional>
#include <sstream>

#include "tests/common/SimRigTest.h"

// The board object as start-up leaves it, on one simulated board.
using BoardTest = SimRigTest;

namespace {

const std::string kD32 = "10110011100011110000111110000001";
const std::string kD16 = "1100101000110101";
const std::string kLsbFirstReg0 = "00000000100000000000000000000000";  // register 0 with bit 23 set

class TransferTest : public BoardTest {
 protected:
  TransferTest() {
    bd->SetSCLK(1);  // as after the first transfer, so that traces hold only the transfer itself
    bd->WritePortBuffVal(2);
    Sim().ClearTrace();
  }

  // Puts chip and maps into least-significant-bit-first mode.
  void UseLsbFirst() {
    ASSERT_TRUE(bd->SerialLoad(0, kLsbFirstReg0));
    bd->StrobeLine(1, 3);
    ASSERT_TRUE(Chip().LsbFirst());
    ASSERT_TRUE(bd->SPI_LSB_First());
    Sim().ClearTrace();
  }

  std::string Value(cRegMap& map, int address) {
    std::string v;
    map.GetRegValue(address, v);
    return v;
  }
};

TEST_F(TransferTest, BuildInstruct) {
  EXPECT_EQ(cQD4107EvalBd::BuildInstruct(0, 6), "00000110");
  EXPECT_EQ(cQD4107EvalBd::BuildInstruct(1, 1), "10000001");
  EXPECT_EQ(cQD4107EvalBd::BuildInstruct(-1, 16, 4), "10010000");
}

TEST_F(TransferTest, SerialLoadSendsInstructionAndDataInTheChipsBitOrder) {
  struct Case {
    int address;
    std::string data;
    bool lsbFirst;
    std::string wire;
  };
  const Case cases[] = {
      {3, kD32, false, WireBits("00000011" + kD32)},
      {4, kD16, false, WireBits("00000100" + kD16)},
      {3, kD32, true, WireBits("11000000" + Reversed(kD32))},
      {4, kD16, true, WireBits("00100000" + Reversed(kD16))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + 10 * c.lsbFirst);
    if (c.lsbFirst && !bd->SPI_LSB_First()) UseLsbFirst();
    Sim().ClearTrace();
    EXPECT_TRUE(bd->SerialLoad(c.address, c.data));
    EXPECT_EQ(Trace(), std::vector<std::string>{c.wire});
    EXPECT_EQ(Value(bd->RegMapCur(), c.address), c.data);  // never the reversed text
    EXPECT_EQ(Value(bd->RegMapNew(), c.address), c.data);
    bd->StrobeLine(1, 3);
    EXPECT_EQ(Chip().ActiveValue(c.address), c.data);
  }
}

TEST_F(TransferTest, SerialLoadRefusesWithoutSendingAndNoUpRegMapKeepsTheMaps) {
  const auto maps = Maps();
  EXPECT_FALSE(bd->SerialLoad(3, "101010101010"));  // not whole bytes
  EXPECT_FALSE(bd->SerialLoad(17, kD32));           // no such register
  EXPECT_TRUE(Trace().empty());

  EXPECT_TRUE(bd->SerialLoad(3, kD32, true));
  EXPECT_EQ(Trace(), std::vector<std::string>{WireBits("00000011" + kD32)});
  EXPECT_EQ(Maps(), maps);

  // A low serial clock is raised first, even for a load that is then refused.
  bd->SetSCLK(0);
  Sim().ClearTrace();
  EXPECT_FALSE(bd->SerialLoad(17, kD32));
  EXPECT_EQ(Trace(), std::vector<std::string>{"0>5,1"});
}

TEST_F(TransferTest, SerialReadReturnsTheChipsValueInEitherBitOrder) {
  for (bool lsbFirst : {false, true}) {
    SCOPED_TRACE(lsbFirst);
    if (lsbFirst) UseLsbFirst();
    Chip().SetActiveValue(3, kD32);
    Chip().SetActiveValue(4, kD16);
    std::string value;
    EXPECT_TRUE(bd->SerialRead(3, value));
    EXPECT_EQ(value, kD32);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"0>7,0,32", WireBits(lsbFirst ? "11000001" : "10000011"), "5<32", "0>4,0"}));
    EXPECT_EQ(Value(bd->RegMapCur(), 3), kD32);
    EXPECT_EQ(Value(bd->RegMapNew(), 3), kD32);

    const auto maps = Maps();
    EXPECT_TRUE(bd->SerialRead(4, value, true));
    EXPECT_EQ(value, kD16);
    EXPECT_EQ(Maps(), maps);
    Sim().ClearTrace();
  }
}

TEST_F(TransferTest, SerialReadOfAProfileRegisterSelectsThatProfileAndRestoresIt) {
  const std::string profile1 = "010101010101010101010101000000001111111100000000";
  for (bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "register 0 selects" : "pins select");
    bd->RegMapNew().SetRegBitValue(0, 27, internal ? 1 : 0);
    bd->SetActiveProfile(5);
    bd->StrobeLine(1, 3);
    ASSERT_EQ(Chip().ActiveProfile(), 5);
    Chip().SetActiveValue(10, profile1);
    Chip().SetActiveValue(14, std::string(48, '1'));

    std::string value;
    EXPECT_TRUE(bd->SerialRead(10, value));
    EXPECT_EQ(value, profile1);
    EXPECT_EQ(Value(bd->RegMapCur(), 10), profile1);
    EXPECT_EQ(bd->ActiveProfile(), 5);
    EXPECT_EQ(Chip().ActiveProfile(), 5);
  }
}

TEST_F(TransferTest, ReadBackBitsAreTakenFromBitZeroOnly) {
  // The simulated firmware sets other bits in some read-back bytes; a plain byte test would read ones there.
  Chip().SetActiveValue(2, std::string(32, '0'));
  Chip().SetActiveValue(3, std::string(32, '1'));
  std::string zeros, ones;
  EXPECT_TRUE(bd->SerialRead(2, zeros));
  EXPECT_TRUE(bd->SerialRead(3, ones));
  EXPECT_EQ(zeros, std::string(32, '0'));
  EXPECT_EQ(ones, std::string(32, '1'));
}

// Register 0 switches the chip's serial bit order only when an I/O update makes it active. A load of it whose pulse
// is lost leaves the chip on the old order, and so must the program, or the next registers go out garbled.
TEST_F(TransferTest, AWrittenBitOrderCountsOnlyOnceTheChipTookIt) {
  ASSERT_TRUE(bd->SerialLoad(0, kLsbFirstReg0));
  EXPECT_FALSE(bd->SPI_LSB_First()) << "written, not yet taken";
  Sim().Faults().FailNth(1);
  EXPECT_FALSE(bd->StrobeLine(1, 3));
  EXPECT_FALSE(Chip().LsbFirst());
  EXPECT_FALSE(bd->SPI_LSB_First());

  ASSERT_TRUE(bd->SerialLoad(3, kD32));
  EXPECT_TRUE(bd->StrobeLine(1, 3));
  EXPECT_TRUE(Chip().LsbFirst());
  EXPECT_TRUE(bd->SPI_LSB_First());
  EXPECT_EQ(Chip().ActiveValue(3), kD32);
  std::string back;
  EXPECT_TRUE(bd->SerialRead(3, back));
  EXPECT_EQ(back, kD32);
}

// A profile register is read with its profile selected. When the switch back fails, the read says so, a message
// names the profile the chip is left on, and the program's active profile is the chip's, in either profile mode.
TEST_F(TransferTest, AProfileReadThatCannotSwitchBackSaysSoAndKnowsTheChipsProfile) {
  const std::string profile1 = "010101010101010101010101000000001111111100000000";
  for (bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "register 0 selects" : "pins select");
    bd->RegMapNew().SetRegBitValue(0, 27, internal ? 1 : 0);
    ASSERT_TRUE(bd->SetActiveProfile(5));
    ASSERT_EQ(Chip().ActiveProfile(), 5);
    Chip().SetActiveValue(10, profile1);

    // The transfer that switches back: the port A send (pins) or the register 0 write (internal).
    Sim().ClearTrace();
    std::string value;
    ASSERT_TRUE(bd->SerialRead(10, value));
    const auto& trace = Sim().Trace();
    size_t back = trace.size();
    while (back > 0 &&
           !(internal ? trace[back - 1].pipe == 3 : trace[back - 1].pipe == 0 && trace[back - 1].bytes[0] == 1))
      --back;
    ASSERT_GT(back, 0u);

    SetBoth(10, std::string(48, '0'));
    notes.Clear();
    Sim().ClearTrace();
    for (int n = static_cast<int>(back); n < static_cast<int>(back) + 8; ++n) Sim().Faults().FailNth(n);
    value = "untouched";
    EXPECT_FALSE(bd->SerialRead(10, value));
    Sim().Faults().Clear();
    EXPECT_EQ(value, profile1) << "the read itself went through";
    EXPECT_EQ(CurReg(10), profile1);
    EXPECT_EQ(Chip().ActiveProfile(), 1);
    EXPECT_EQ(bd->ActiveProfile(), 1);
    ASSERT_EQ(notes.boxes.size(), 1u);
    EXPECT_NE(notes.boxes[0].text.find("back to profile 5"), std::string::npos) << notes.boxes[0].text;
    EXPECT_NE(notes.boxes[0].text.find("now runs profile 1"), std::string::npos) << notes.boxes[0].text;
    if (internal) {
      EXPECT_EQ(CurReg(0), Chip().ActiveValue(0)) << "RegMapCur holds the register 0 the chip runs";
      EXPECT_NE(NewReg(0), CurReg(0)) << "the switch back stays pending";
    }
    ASSERT_TRUE(bd->SetActiveProfile(5));
    EXPECT_EQ(Chip().ActiveProfile(), 5);
  }
}

// A parallel read whose switch of the bus to read does not reach the board reads nothing: the bus would carry the
// board's own latch. The buffer keeps saying write, so the next read switches it.
TEST_F(TransferTest, AParallelReadWhoseBusSwitchFailsSaysSoAndTheNextOneSwitches) {
  bd->WritePortBuffVal(0, 0);  // the chip's parallel port
  Chip().SetActiveValue(2, "00000000000000000000000000111100");
  ASSERT_EQ(bd->ReadWriteB(), 0);
  Sim().ClearTrace();
  Sim().Faults().FailNth(2);  // after the byte count: port A with the read line
  std::string value = "untouched";
  EXPECT_FALSE(bd->ParallelRead(2, value));
  EXPECT_EQ(Trace().at(1), "0>1,130");
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(bd->ReadWriteB(), 0);
  EXPECT_EQ(bd->GetPortBuffVal(1), Sim().PortValue(SimBoard::Port::A));

  EXPECT_TRUE(bd->ParallelRead(2, value));
  EXPECT_EQ(value, "00111100");
  EXPECT_EQ(bd->ReadWriteB(), 1);
}

TEST_F(TransferTest, AnUnpluggedBoardFailsCleanlyAndWorksAgainWhenReplugged) {
  Chip().SetActiveValue(3, kD32);
  const auto maps = Maps();
  backend->Unplug(0);
  std::string value = "untouched";
  EXPECT_FALSE(bd->SerialLoad(3, kD16 + kD16));
  EXPECT_FALSE(bd->SerialRead(3, value));
  EXPECT_FALSE(bd->ParallelRead(3, value));
  EXPECT_EQ(bd->GetPLLLockStatus(), 0);
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(Maps(), maps);
  EXPECT_FALSE(usb.IsConnected());

  backend->Replug(0);
  EXPECT_TRUE(bd->SerialRead(3, value));
  EXPECT_EQ(value, kD32);
}

TEST_F(TransferTest, GetPLLLockStatusReadsBitZeroAndLeavesTheMaps) {
  struct Case {
    const char* reg1;
    double extClk;
    int locked;
  };
  const Case cases[] = {
      {"0001010000000000", 25, 1},  // N = 10: 250 MHz
      {"0001011000000000", 25, 0},  // N = 11: 275 MHz, beyond the chip's range
      {"0001010000100000", 25, 0},  // PLL powered down
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reg1);
    Chip().SetExternalClkFreq(c.extClk);
    Chip().SetActiveValue(1, c.reg1);
    const auto maps = Maps();
    EXPECT_EQ(bd->GetPLLLockStatus(), c.locked);
    EXPECT_EQ(Maps(), maps);
  }
}

TEST_F(TransferTest, ParallelLoadSendsAddressAndDataBytes) {
  bd->WritePortBuffVal(0, 0);  // the chip's parallel port
  Sim().ClearTrace();
  EXPECT_TRUE(bd->ParallelLoad(3, "10100101"));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"3>3,165", "0>1,130"}));
  EXPECT_EQ(Value(bd->RegMapCur(), 3), "10100101");
  EXPECT_EQ(Value(bd->RegMapNew(), 3), "10100101");

  Sim().ClearTrace();
  EXPECT_TRUE(bd->ParallelLoad(4, kD16, true));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>1,2", "3>4,202,53", "0>1,130"}));
  bd->StrobeLine(1, 3);
  EXPECT_EQ(Chip().ActiveValue(4), kD16);
  EXPECT_EQ(Value(bd->RegMapCur(), 4), std::string(16, '0'));
}

// A map whose register 2 is one byte wide, the only kind a parallel read can fill.
std::string ByteWideDefFile() {
  std::ifstream in(DefFilePath());
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  const std::string from = "02,0000007F";
  s.replace(s.find(from), from.size(), "02,7F");
  const std::string path = ::testing::TempDir() + "/board_bytewide_RMDefFile.txt";
  std::ofstream(path) << s;
  return path;
}

TEST_F(TransferTest, ParallelReadsStoreTheByteOnlyInAByteWideRegisterRead) {
  bd = std::make_unique<cQD4107EvalBd>(usb, ByteWideDefFile());
  bd->SetSCLK(1);
  bd->WritePortBuffVal(2);
  bd->WritePortBuffVal(0, 0);
  Chip().SetActiveValue(2, "00000000000000000000000000111100");
  Chip().SetActiveValue(3, kD32);

  using Read = bool (cQD4107EvalBd::*)(int, std::string&, bool);
  for (Read read : {&cQD4107EvalBd::ParallelRead, &cQD4107EvalBd::ParallelRead1}) {
    SetBoth(2, "11111111");
    const auto maps = Maps();
    std::string value;
    EXPECT_TRUE((bd.get()->*read)(3, value, false));
    EXPECT_EQ(value, "10000001");  // the low byte
    EXPECT_EQ(Maps(), maps) << "a wide register is left alone, and so is register 2";

    EXPECT_TRUE((bd.get()->*read)(2, value, true));
    EXPECT_EQ(value, "00111100");
    EXPECT_EQ(Maps(), maps);

    EXPECT_TRUE((bd.get()->*read)(2, value, false));
    EXPECT_EQ(Value(bd->RegMapCur(), 2), "00111100");
    EXPECT_EQ(Value(bd->RegMapNew(), 2), "00111100");
  }

  Sim().ClearTrace();
  std::string value;
  EXPECT_TRUE(bd->ParallelRead(3, value));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>7,0,1", "3>3", "5<1", "0>4,0"}));
}

}  // namespace
