#include <gtest/gtest.h>

#include "sim/SimBoard.h"
#include "tests/sim/SimHost.h"

using namespace simhost;

namespace {

const std::string kReg0Default(32, '0');

std::string Pattern(int width, int seed) {
  std::string s;
  for (int i = 0; i < width; ++i) s += ((i * 7 + seed) % 3 == 0) ? '1' : '0';
  return s;
}

// Register 0 with the LSB-first bit (23) set, written MSB-first and made active.
void SwitchToLsbFirst(SimBoard& b) {
  std::string reg0 = kReg0Default;
  reg0[31 - 23] = '1';
  SerialWrite(b, 0, reg0, false);
  IOUpdate(b);
}

class SimChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(board.Chip().HasRegister(16)) << "definition file not found";
    SerialMode(board);
  }
  SimBoard board;
};

TEST_F(SimChipTest, RegistersHaveTheDefinitionFileWidths) {
  const int widths[] = {32, 16, 32, 32, 16, 32, 64, 64, 32, 48, 48, 48, 48, 48, 48, 48, 48};
  for (int a = 0; a <= 16; ++a) EXPECT_EQ(board.Chip().RegisterWidth(a), widths[a]) << a;
  EXPECT_EQ(board.Chip().ActiveValue(1), "0001010100100010");
}

// Write and read back through the byte streams, in both bit orders, for registers of every width.
TEST_F(SimChipTest, SerialWriteAndReadInBothOrders) {
  for (bool lsbFirst : {false, true}) {
    SimBoard b;
    SerialMode(b);
    if (lsbFirst) SwitchToLsbFirst(b);
    ASSERT_EQ(b.Chip().LsbFirst(), lsbFirst);
    for (int address : {3, 4, 6, 9}) {
      SCOPED_TRACE(testing::Message() << "lsbFirst " << lsbFirst << " register " << address);
      const std::string value = Pattern(b.Chip().RegisterWidth(address), address);
      ASSERT_TRUE(SerialWrite(b, address, value, lsbFirst));
      IOUpdate(b);
      EXPECT_EQ(b.Chip().ActiveValue(address), value);
      EXPECT_EQ(SerialRead(b, address, static_cast<int>(value.size()), lsbFirst), value);
    }
  }
}

TEST_F(SimChipTest, LsbFirstStreamOfRegister3) {
  SwitchToLsbFirst(board);
  // 1,1,0,0,0,0,0,0 is the write instruction of register 3 sent least significant bit first.
  const std::string value = "10000000000000000000000000000011";
  Bytes stream = {1, 1, 0, 0, 0, 0, 0, 0};
  for (auto it = value.rbegin(); it != value.rend(); ++it) stream.push_back(*it == '1');
  ASSERT_TRUE(Send(board, 3, stream));
  IOUpdate(board);
  EXPECT_EQ(board.Chip().ActiveValue(3), value);
}

TEST_F(SimChipTest, ReadBackBytesCarryTheBitInBit0Only) {
  const std::string value = Pattern(32, 1);
  SerialWrite(board, 3, value, false);
  IOUpdate(board);
  const auto raw = SerialReadRaw(board, 3, 32, false);
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), 32u);
  bool junkSeen = false;
  for (size_t i = 0; i < raw->size(); ++i) {
    EXPECT_EQ((*raw)[i] & 1, value[i] == '1') << i;
    junkSeen |= ((*raw)[i] & 0xFE) != 0;
  }
  EXPECT_TRUE(junkSeen);
  EXPECT_FALSE(board.ReadBackMode());
}

TEST_F(SimChipTest, WritesWaitForTheRisingEdgeOfIOUpdate) {
  const std::string value = Pattern(32, 2);
  SerialWrite(board, 3, value, false);
  EXPECT_TRUE(board.Chip().IsPending(3));
  EXPECT_EQ(board.Chip().ActiveValue(3), std::string(32, '0'));
  EXPECT_EQ(SerialRead(board, 3, 32, false), std::string(32, '0'));  // reads show the active register

  Port(board, 1, 0x02 | 0x08);  // the rising edge
  EXPECT_EQ(board.Chip().ActiveValue(3), value);
  SerialWrite(board, 3, std::string(32, '1'), false);
  Port(board, 1, 0x02 | 0x08);  // still high: no edge
  EXPECT_EQ(board.Chip().ActiveValue(3), value);
  Port(board, 1, 0x02);
  Port(board, 1, 0x02 | 0x08);
  EXPECT_EQ(board.Chip().ActiveValue(3), std::string(32, '1'));
}

TEST_F(SimChipTest, ResetHoldsTheDefaults) {
  SerialWrite(board, 3, Pattern(32, 0), false);
  SerialWrite(board, 6, Pattern(64, 1), false);
  IOUpdate(board);
  SerialWrite(board, 4, Pattern(16, 2), false);  // pending when reset comes

  Port(board, 1, 0x02 | 0x04);
  EXPECT_TRUE(board.Chip().InReset());
  SerialWrite(board, 3, Pattern(32, 1), false);  // ignored while in reset
  IOUpdate(board);
  Port(board, 1, 0x02);
  IOUpdate(board);
  for (int a : {3, 4, 6}) {
    EXPECT_EQ(board.Chip().ActiveValue(a), std::string(board.Chip().RegisterWidth(a), '0')) << a;
    EXPECT_FALSE(board.Chip().IsPending(a)) << a;
  }
  EXPECT_EQ(board.Chip().ActiveValue(8), "00000000000000010000000000000001");
}

TEST_F(SimChipTest, ProfileSelectionByPinsOrRegister0) {
  for (int p = 0; p < 8; ++p) SerialWrite(board, 9 + p, Pattern(48, p), false);
  IOUpdate(board);
  for (int p = 0; p < 8; ++p) {
    Port(board, 1, static_cast<uint8_t>(0x02 | p << 4));
    EXPECT_EQ(board.Chip().ActiveProfile(), p);
    // Any profile register read presents the selected profile.
    EXPECT_EQ(SerialRead(board, 9 + (p + 3) % 8, 48, false), Pattern(48, p)) << p;
  }
  std::string reg0 = kReg0Default;
  reg0[31 - 27] = '1';              // internal profile control
  reg0.replace(31 - 22, 3, "101");  // profile 5
  SerialWrite(board, 0, reg0, false);
  EXPECT_EQ(board.Chip().ActiveProfile(), 7);  // pins still rule until the update
  IOUpdate(board);
  EXPECT_EQ(board.Chip().ActiveProfile(), 5);
  EXPECT_EQ(SerialRead(board, 9, 48, false), Pattern(48, 5));
}

// The lock bit of register 1 as read: PLL enabled (bit 5 clear) and a system clock in (0, 250] MHz.
TEST_F(SimChipTest, PllLockBit) {
  struct LockCase {
    double extMHz;
    std::string reg1;  // bits 15..0
    bool locked;
  };
  const LockCase cases[] = {
      {250, "0001010100100010", false},  // default: PLL disabled, 250 MHz straight through
      {25, "0001010000000010", true},    // x10 -> 250 MHz
      {25, "0001011000000010", false},   // x11 -> 275 MHz
      {100, "0000000000000000", false},  // x32 -> 3200 MHz
      {100, "0000101000001000", true},   // /2 x5 -> 250 MHz
      {25, "1101010000000000", true},    // x10 x2 /2 -> 250 MHz
      {25, "1101010000100000", false},   // the same bypassed
      {0, "0001010000000010", false},    // no reference clock
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reg1);
    SimBoard b;
    SerialMode(b);
    b.Chip().SetExternalClkFreq(c.extMHz);
    SerialWrite(b, 1, c.reg1, false);
    IOUpdate(b);
    const std::string read = SerialRead(b, 1, 16, false);
    EXPECT_EQ(read.substr(0, 15), c.reg1.substr(0, 15));
    EXPECT_EQ(read[15], c.locked ? '1' : '0');
  }
}

TEST_F(SimChipTest, ParallelWriteAndRead) {
  Port(board, 12, 0x00);  // parallel interface
  Port(board, 1, 0x02);   // write
  ASSERT_TRUE(Send(board, 3, {2, 0xA5}));
  ASSERT_TRUE(Send(board, 3, {4, 0x12, 0x34}));
  IOUpdate(board);
  EXPECT_EQ(board.Chip().ActiveValue(2), "00000000000000000000000010100101");
  EXPECT_EQ(board.Chip().ActiveValue(4), "0001001000110100");

  Port(board, 1, 0x82);  // read
  Send(board, 0, {7, 0, 1});
  ASSERT_TRUE(Send(board, 3, {4}));
  EXPECT_EQ(Receive(board, 5, 1), Bytes{0x34});
  Send(board, 0, {4, 0});

  // Pin by pin: automatic chip select off, chip selected by hand, data byte from port B.
  Ask(board, {16, 0}, 1);
  Port(board, 1, 0x80);
  Send(board, 3, {2});
  EXPECT_EQ(Ask(board, {9}, 1), Bytes{0xA5});
  Port(board, 1, 0x82);
  EXPECT_EQ(Ask(board, {9}, 1), Bytes{0x00});  // deselected: the port's own latch
}

TEST_F(SimChipTest, WithoutAutomaticChipSelectADeselectedChipIgnoresTheStream) {
  Ask(board, {16, 0}, 1);
  SerialWrite(board, 3, std::string(32, '1'), false);
  IOUpdate(board);
  EXPECT_EQ(board.Chip().ActiveValue(3), std::string(32, '0'));
  Ask(board, {16, 1}, 1);
  SerialWrite(board, 3, std::string(32, '1'), false);
  IOUpdate(board);
  EXPECT_EQ(board.Chip().ActiveValue(3), std::string(32, '1'));
}

}  // namespace
