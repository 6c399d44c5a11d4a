#include <gtest/gtest.h>

#include "sim/SimBoard.h"
#include "tests/sim/SimHost.h"

using simhost::Ask;
using simhost::Bytes;
using simhost::Receive;
using simhost::Send;

namespace {

struct CommandCase {
  Bytes msg;
  int answerLength;  // -1: the command has no answer
};

// Every command code with the length of its answer (asked with room to spare, so a longer answer would show).
TEST(SimFirmware, EveryCommandAnswersWithItsLength) {
  const CommandCase cases[] = {
      {{0}, 2},
      {{1, 0x02}, -1},
      {{2}, 1},
      {{3}, -1},
      {{4, 0}, -1},
      {{5, 1}, -1},
      {{6}, 1},
      {{7, 0, 40}, -1},
      {{8}, -1},
      {{9}, 1},
      {{10, 7}, -1},
      {{11}, 1},
      {{12, 1}, -1},
      {{13, 0, 0, 0, 9}, -1},
      {{14}, 4},
      {{15, 2}, 1},
      {{16, 1}, 1},
      {{17, 2}, 1},
      {{18, 3}, -1},
      {{19}, 1},
      {{20, 4}, -1},
      {{21}, 1},
      {{22}, -1},
      {{23}, 1},
      {{24, 1, 0xFF}, -1},
  };
  for (const auto& c : cases) {
    SimBoard board;
    SCOPED_TRACE(static_cast<int>(c.msg[0]));
    const auto answer = Ask(board, c.msg, 64);
    if (c.answerLength < 0) {
      EXPECT_FALSE(answer.has_value());
    } else {
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(static_cast<int>(answer->size()), c.answerLength);
    }
  }
}

TEST(SimFirmware, PortsReadBackWhatWasSet) {
  struct PortCase {
    uint8_t set, get, value;
    SimBoard::Port port;
  };
  const PortCase cases[] = {{12, 11, 0x03, SimBoard::Port::D}, {1, 2, 0x82, SimBoard::Port::A},
                            {5, 6, 0x01, SimBoard::Port::Ctl}, {10, 9, 0xA5, SimBoard::Port::B},
                            {18, 19, 0x5A, SimBoard::Port::C}, {20, 21, 0xFF, SimBoard::Port::E}};
  SimBoard board;
  for (const auto& c : cases) {
    ASSERT_TRUE(Send(board, 0, {c.set, c.value}));
    EXPECT_EQ(board.PortValue(c.port), c.value);
    EXPECT_EQ(Ask(board, {c.get}, 1), Bytes{c.value}) << int(c.get);
  }
}

TEST(SimFirmware, VersionHostIdAndModes) {
  SimBoard board;
  board.SetFirmwareVersion(1, 12);
  EXPECT_EQ(Ask(board, {0}, 2), (Bytes{1, 12}));

  ASSERT_TRUE(Send(board, 0, {13, 0, 18, 163, 244}));
  EXPECT_EQ(board.HostID(), 0x0012A3F4u);
  EXPECT_EQ(Ask(board, {14}, 4), (Bytes{0, 18, 163, 244}));

  ASSERT_TRUE(Send(board, 0, {7, 1, 44}));
  EXPECT_EQ(board.ReadBackByteCount(), 300);
  EXPECT_TRUE(board.ReadBackMode());
  Send(board, 0, {4, 0});
  EXPECT_FALSE(board.ReadBackMode());

  EXPECT_EQ(Ask(board, {15, 1}, 1), Bytes{1});
  EXPECT_EQ(Ask(board, {15, 2}, 1), Bytes{1});  // asking keeps the state
  EXPECT_TRUE(board.LedBlink());
  EXPECT_EQ(Ask(board, {15, 0}, 1), Bytes{0});

  EXPECT_EQ(Ask(board, {16, 0}, 1), Bytes{1});
  EXPECT_FALSE(board.AutoCSBMode());
  EXPECT_EQ(Ask(board, {17, 0x06}, 1), Bytes{1});
  EXPECT_EQ(board.AutoCSBMask(), 0x06);

  Send(board, 0, {24, 2, 0x3C});
  EXPECT_EQ(board.PortConfig(2), 0x3C);

  Send(board, 0, {1, 0x42});
  Send(board, 0, {8});
  EXPECT_EQ(board.FirmwareResets(), 1);
  EXPECT_EQ(board.PortValue(SimBoard::Port::A), 0);
  EXPECT_TRUE(board.AutoCSBMode());
  EXPECT_EQ(board.HostID(), 0x0012A3F4u);  // kept across a firmware reset
}

TEST(SimFirmware, OldFirmwareKnowsNoHostId) {
  SimBoard board;
  board.SetFirmwareVersion(0, 2);
  EXPECT_EQ(Ask(board, {0}, 2), (Bytes{0, 2}));
  EXPECT_TRUE(Send(board, 0, {13, 0, 0, 0, 7}));
  EXPECT_EQ(board.HostID(), 0u);
  EXPECT_FALSE(Ask(board, {14}, 4).has_value());
  board.SetFirmwareVersion(0, 3);
  EXPECT_EQ(Ask(board, {14}, 4), (Bytes{0, 0, 0, 0}));
}

TEST(SimFirmware, AnswersAreConsumedAndReplaced) {
  SimBoard board;
  EXPECT_FALSE(Receive(board, 1, 1).has_value());  // no command yet
  Send(board, 0, {1, 0x10});
  Send(board, 0, {2});
  Send(board, 0, {6});  // replaces the unread answer of 2
  EXPECT_EQ(board.PendingInBytes(1), 1u);
  EXPECT_EQ(Receive(board, 1, 1), Bytes{0});
  EXPECT_FALSE(Receive(board, 1, 1).has_value());
  EXPECT_FALSE(Receive(board, 5, 8).has_value());  // no read-back made
}

TEST(SimFirmware, DescriptorAndPipeTable) {
  SimBoard board(0x1234, 0x5678);
  const auto d = board.DeviceDescriptor();
  EXPECT_EQ(d[0], 18);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[8] | d[9] << 8, 0x1234);
  EXPECT_EQ(d[10] | d[11] << 8, 0x5678);

  const SimBoard standard;
  const auto sd = standard.DeviceDescriptor();
  EXPECT_EQ(sd[8] | sd[9] << 8, BoardVendorID());
  EXPECT_EQ(sd[10] | sd[11] << 8, 0xEE13);

  const auto pipes = board.PipeTable();
  ASSERT_EQ(pipes.size(), 6u);
  for (int out : {0, 3}) EXPECT_LT(pipes[out], 0x80) << out;
  for (int in : {1, 5}) EXPECT_GT(pipes[in], 0x80) << in;

  uint8_t byte = 0;
  uint32_t len = 1;
  EXPECT_FALSE(board.HostWrite(1, &byte, 1));   // IN pipe
  EXPECT_FALSE(board.HostRead(0, &byte, len));  // OUT pipe
  EXPECT_FALSE(board.HostWrite(6, &byte, 1));   // beyond the table

  board.SetPipeCount(4);
  EXPECT_EQ(board.PipeTable().size(), 4u);
  EXPECT_TRUE(board.HostWrite(3, &byte, 1));
  EXPECT_FALSE(board.HostRead(5, &byte, len));
}

TEST(SimFirmware, FaultsTraceAndUnplug) {
  SimBoard board;
  board.Faults().FailNth(2);
  EXPECT_TRUE(Send(board, 0, {1, 0x01}));
  EXPECT_FALSE(Send(board, 0, {1, 0x02}));  // failed: never reached the firmware
  EXPECT_EQ(board.PortValue(SimBoard::Port::A), 0x01);
  EXPECT_TRUE(Send(board, 0, {1, 0x03}));

  board.Faults().FailNextOnPipe(1);
  Send(board, 0, {2});
  EXPECT_FALSE(Receive(board, 1, 1).has_value());
  EXPECT_TRUE(Send(board, 0, {2}));
  EXPECT_EQ(Receive(board, 1, 1), Bytes{0x03});

  const auto& t = board.Trace();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[1].bytes, (Bytes{1, 0x02}));
  EXPECT_FALSE(t[1].ok);
  EXPECT_TRUE(t[6].in);
  EXPECT_EQ(t[6].pipe, 1);
  EXPECT_EQ(t[6].bytes, Bytes{0x03});

  board.SetPlugged(false);
  EXPECT_FALSE(Send(board, 0, {1, 0x04}));
  board.SetPlugged(true);
  EXPECT_EQ(Ask(board, {2}, 1), Bytes{0x03});  // replugging keeps the state
}

}  // namespace
