// Firmware commands, port buffers, pins and the reset handling of the board object, checked on the wire.

#include <functional>

#include "tests/common/SimRigTest.h"

// The board object as start-up leaves it, on one simulated board.
using BoardTest = SimRigTest;

namespace {

struct CommandCase {
  const char* name;
  std::function<bool(cQD4107EvalBd&)> call;
  std::vector<std::string> wire;
};

TEST_F(BoardTest, CommandsWithoutAnswerSendTheirBytesOnPipe0) {
  const CommandCase cases[] = {
      {"ResetFirmware", [](cQD4107EvalBd& b) { return b.ResetFirmware(), true; }, {"0>8"}},
      {"SetRdBackByteCnt 40", [](cQD4107EvalBd& b) { return b.SetRdBackByteCnt(40); }, {"0>7,0,40"}},
      {"SetRdBackByteCnt 300", [](cQD4107EvalBd& b) { return b.SetRdBackByteCnt(300); }, {"0>7,1,44"}},
      {"SetHostID", [](cQD4107EvalBd& b) { return b.SetHostID(0x0012A3F4u); }, {"0>13,0,18,163,244"}},
      {"SetPortAValue", [](cQD4107EvalBd& b) { return b.SetPortAValue(0x42); }, {"0>1,66"}},
      {"SetPortBValue", [](cQD4107EvalBd& b) { return b.SetPortBValue(0xFF); }, {"0>10,255"}},
      {"SetPortCValue", [](cQD4107EvalBd& b) { return b.SetPortCValue(3); }, {"0>18,3"}},
      {"SetPortDValue", [](cQD4107EvalBd& b) { return b.SetPortDValue(1); }, {"0>12,1"}},
      {"SetPortEValue", [](cQD4107EvalBd& b) { return b.SetPortEValue(9); }, {"0>20,9"}},
      {"SetCtlValues", [](cQD4107EvalBd& b) { return b.SetCtlValues(1); }, {"0>5,1"}},
      {"ConfigureIOPort", [](cQD4107EvalBd& b) { return b.ConfigureIOPort(2, 0x0F); }, {"0>24,2,15"}},
      {"SetRdBackMode", [](cQD4107EvalBd& b) { return b.SetRdBackMode(true), true; }, {"0>4,1"}},
      {"SetAutoCSBMode", [](cQD4107EvalBd& b) { return b.SetAutoCSBMode(1); }, {"0>16,1", "1<1"}},
      {"SetAutoCSBMaskVal", [](cQD4107EvalBd& b) { return b.SetAutoCSBMaskVal(2); }, {"0>17,2", "1<1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim().ClearTrace();
    EXPECT_TRUE(c.call(*bd));
    EXPECT_EQ(Trace(), c.wire);
  }
  EXPECT_EQ(Sim().ReadBackByteCount(), 300);
  EXPECT_EQ(Sim().HostID(), 0x0012A3F4u);
  EXPECT_EQ(Sim().FirmwareResets(), 1);
}

TEST_F(BoardTest, GetCommandsReturnTheAnswerOrLeaveTheOutArgument) {
  struct Case {
    SimBoard::Port port;
    bool (cQD4107EvalBd::*get)(uint8_t&);
    uint8_t code;
  };
  const Case cases[] = {
      {SimBoard::Port::A, &cQD4107EvalBd::GetPortAValue, 2},  {SimBoard::Port::B, &cQD4107EvalBd::GetPortBValue, 9},
      {SimBoard::Port::C, &cQD4107EvalBd::GetPortCValue, 19}, {SimBoard::Port::D, &cQD4107EvalBd::GetPortDValue, 11},
      {SimBoard::Port::E, &cQD4107EvalBd::GetPortEValue, 21}, {SimBoard::Port::Ctl, &cQD4107EvalBd::GetCtlValues, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Sim().SetPortValue(c.port, 0x81);
    Sim().ClearTrace();
    uint8_t value = 7;
    EXPECT_TRUE((bd.get()->*c.get)(value));
    EXPECT_EQ(value, 0x81);
    EXPECT_EQ(Trace(), (std::vector<std::string>{Wire(0, {c.code}), "1<1"}));

    for (int failing : {1, 2}) {  // the command, then the answer
      Sim().Faults().FailNth(failing);
      value = 7;
      EXPECT_FALSE((bd.get()->*c.get)(value));
      EXPECT_EQ(value, 7);
    }
  }
  Sim().SetRdyValues(0x02);
  uint8_t rdy = 0;
  EXPECT_TRUE(bd->GetRDYValues(rdy));
  EXPECT_EQ(rdy, 0x02);
}

TEST_F(BoardTest, FirmwareVersionAndLedBlink) {
  Sim().SetFirmwareVersion(0, 2);
  std::string version = "unchanged";
  EXPECT_TRUE(bd->GetFirmWareVersion(version));
  EXPECT_EQ(version, "0.2");
  Sim().Faults().FailNth(2);
  version = "unchanged";
  EXPECT_FALSE(bd->GetFirmWareVersion(version));
  EXPECT_EQ(version, "unchanged");

  uint8_t mode = 1;
  Sim().ClearTrace();
  EXPECT_TRUE(bd->SetLEDBlink(mode));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>15,1", "1<1"}));
  EXPECT_TRUE(Sim().LedBlink());

  // A lost answer still counts as sent, and hands back 0.
  Sim().Faults().FailNth(2);
  mode = 1;
  EXPECT_TRUE(bd->SetLEDBlink(mode));
  EXPECT_EQ(mode, 0);
  Sim().Faults().FailNth(1);
  EXPECT_FALSE(bd->SetLEDBlink(mode));

  Sim().ClearTrace();
  EXPECT_TRUE(bd->FlashUSBStatus());
  bd->SetFlashUSBStatus(false);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>15,2", "1<1", "0>15,0", "1<1"}));
  EXPECT_FALSE(Sim().LedBlink());
}

TEST_F(BoardTest, FlashUSBStatusWithoutSelectedDeviceSendsNothing) {
  clsEZUSB unselected(*backend);
  cQD4107EvalBd other(unselected, DefFilePath());
  EXPECT_FALSE(other.FlashUSBStatus());
  other.SetFlashUSBStatus(true);
  EXPECT_TRUE(Trace().empty());
}

TEST_F(BoardTest, PortBuffersAndPinMap) {
  bd->SetPortBuffBitVal(1, 7, -1);  // any non-zero value sets
  bd->SetPortBuffBitVal(1, 1, 1);
  EXPECT_EQ(bd->GetPortBuffVal(1), 0x82);
  EXPECT_EQ(bd->ReadWriteB(), 1);
  EXPECT_EQ(bd->CSB(), 1);
  bd->SetPortBuffBitVal(1, 7, 0);
  EXPECT_EQ(bd->GetPortBuffVal(1), 0x02);

  struct Pin {
    void (cQD4107EvalBd::*set)(int);
    int port, value;
  };
  const Pin pins[] = {{&cQD4107EvalBd::SetSer_ParB, 0, 0x01},   {&cQD4107EvalBd::SetPwrDwnCtl, 0, 0x02},
                      {&cQD4107EvalBd::SetCSB, 1, 0x02},        {&cQD4107EvalBd::SetReset, 1, 0x04},
                      {&cQD4107EvalBd::SetIOUpdate, 1, 0x08},   {&cQD4107EvalBd::SetP0, 1, 0x10},
                      {&cQD4107EvalBd::SetP1, 1, 0x20},         {&cQD4107EvalBd::SetP2, 1, 0x40},
                      {&cQD4107EvalBd::SetReadWriteB, 1, 0x80}, {&cQD4107EvalBd::SetSCLK, 2, 0x01}};
  for (const auto& p : pins) {
    for (int i = 0; i < cQD4107EvalBd::kPortBuffCount; ++i) bd->SetPortBuffVal(i, 0);
    (bd.get()->*p.set)(1);
    for (int i = 0; i < cQD4107EvalBd::kPortBuffCount; ++i) EXPECT_EQ(bd->GetPortBuffVal(i), i == p.port ? p.value : 0);
  }
  bd->SetPortBuffVal(0, 1);
  bd->SetSDIO(0);  // the firmware owns the data line
  EXPECT_EQ(bd->SDIO(), 1);
  EXPECT_TRUE(Trace().empty()) << "setting pins sends nothing";
}

TEST_F(BoardTest, WritePortBuffValSendsTheLowByteWithThePortsCommand) {
  const uint8_t setCodes[] = {12, 1, 5, 10, 18, 20};
  for (int port = 0; port < cQD4107EvalBd::kPortBuffCount; ++port) {
    Sim().ClearTrace();
    EXPECT_TRUE(bd->WritePortBuffVal(port, 0x1A0 + port));
    EXPECT_EQ(Trace(), (std::vector<std::string>{Wire(0, {setCodes[port], static_cast<uint8_t>(0xA0 + port)})}));
  }
  EXPECT_EQ(Sim().PortValue(SimBoard::Port::E), 0xA5);

  Sim().ClearTrace();
  EXPECT_FALSE(bd->WritePortBuffVal(6, 1));
  EXPECT_FALSE(bd->WritePortBuffVal(-1));
  EXPECT_TRUE(Trace().empty());

  // The buffer says what the board has: a failed send puts back the value the board last took, a failed read
  // leaves it as it was.
  Sim().Faults().FailNth(1);
  EXPECT_FALSE(bd->WritePortBuffVal(4, 0x33));
  EXPECT_EQ(bd->GetPortBuffVal(4), 0xA4);
  bd->SetPortBuffVal(4, 0x33);
  Sim().Faults().FailNth(2);
  bd->ReadPortBuffVal(4);
  EXPECT_EQ(bd->GetPortBuffVal(4), 0x33);
  bd->ReadPortBuffVal(4);
  EXPECT_EQ(bd->GetPortBuffVal(4), 0xA4);

  // Offline the buffers are all there is: they keep what the program wants.
  G().gUSBConnected = false;
  backend->Unplug(0);
  EXPECT_FALSE(bd->WritePortBuffVal(0, 0x03));
  EXPECT_EQ(bd->GetPortBuffVal(0), 0x03);
}

TEST_F(BoardTest, StrobeLinePulsesOneBitAndRestoresTheBuffer) {
  bd->StrobeLine(1, 3);
  bd->SetPortBuffVal(2, 0x01);
  bd->StrobeLine(2, 0);  // a line resting high gets a low pulse
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>1,10", "0>1,2", "0>5,0", "0>5,1"}));
  EXPECT_EQ(bd->GetPortBuffVal(1), 0x02);
  EXPECT_EQ(Chip().IOUpdateCount(), 1);
}

TEST_F(BoardTest, InitIOBuffsReadsEveryPortAndAsksTheLed) {
  const uint8_t values[] = {0x01, 0x06, 0x01, 0x5A, 0x0C, 0x0E};  // port A with reset high
  for (int i = 0; i < 6; ++i) Sim().SetPortValue(static_cast<SimBoard::Port>(i), values[i]);
  Sim().ClearTrace();
  bd->InitIOBuffs();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>11", "1<1", "0>2", "1<1", "0>6", "1<1", "0>9", "1<1", "0>19", "1<1",
                                               "0>21", "1<1", "0>15,2", "1<1"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bd->GetPortBuffVal(i), values[i]);

  // The board was already in reset: releasing it completes that reset without a second BeforeReset.
  int before = 0, after = 0;
  bd->AddBeforeResetListener([&] { ++before; });
  bd->AddAfterResetListener([&] { ++after; });
  bd->SetReset(0);
  bd->WritePortBuffVal(1);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
}

// ---- reset handling ----

class ResetTest : public BoardTest {
 protected:
  ResetTest() {
    bd->AddBeforeResetListener([this] { events.push_back("before"); });
    bd->AddAfterResetListener([this] { events.push_back("after"); });
    Scramble();
  }

  // Every register off its default; registers 6 and 8 differ between the maps.
  void Scramble() {
    for (int a = 0; a <= 16; ++a) {
      int bits = 0;
      bd->RegMapCur().GetRegLength(a, bits);
      SetBoth(a, std::string(bits, '1'));
    }
    bd->RegMapCur().SetRegValue(6, "1010" + std::string(60, '0'));
    bd->RegMapNew().SetRegValue(6, std::string(64, '1'));
    bd->RegMapNew().SetRegValue(8, std::string(32, '0'));
  }

  // Maps after a reset: defaults, but registers 6..8 as RegMapCur held them before.
  void ExpectResetMaps(const std::vector<std::string>& curBefore) {
    for (cRegMap* map : {&bd->RegMapCur(), &bd->RegMapNew()}) {
      for (int a = 0; a <= 16; ++a) {
        std::string v, d;
        map->GetRegValue(a, v);
        map->GetRegDefault(a, d);
        EXPECT_EQ(v, a >= 6 && a <= 8 ? curBefore[a] : d) << "register " << a;
      }
    }
  }

  std::vector<std::string> CurValues() {
    std::vector<std::string> v(17);
    for (int a = 0; a <= 16; ++a) bd->RegMapCur().GetRegValue(a, v[a]);
    return v;
  }

  std::vector<std::string> events;
};

TEST_F(ResetTest, ResetStrobeRaisesBothNotificationsAndKeepsRampRegisters) {
  const auto before = CurValues();
  EXPECT_TRUE(bd->StrobeLine(1, 2));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  ExpectResetMaps(before);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>1,6", "0>1,2"}));
}

// Offline the maps are the chip's only stand-in and follow the reset line; a connected board that does not take
// the reset keeps its chip as it was, and so do the maps.
TEST_F(ResetTest, OfflineTheMapsFollowTheLineButAnUnreachableBoardChangesNothing) {
  backend->Unplug(0);
  const auto maps = Maps();
  EXPECT_FALSE(bd->StrobeLine(1, 2));
  EXPECT_EQ(Maps(), maps);
  EXPECT_EQ(events, std::vector<std::string>{"before"});
  EXPECT_EQ(bd->Reset(), 0);

  events.clear();
  G().gUSBConnected = false;
  const auto before = CurValues();
  EXPECT_FALSE(bd->StrobeLine(1, 2));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  ExpectResetMaps(before);
}

TEST_F(ResetTest, ResetSpreadOverTwoSendsRaisesEachNotificationOnce) {
  const auto before = CurValues();
  bd->SetReset(1);
  bd->WritePortBuffVal(1);
  bd->WritePortBuffVal(1);
  EXPECT_EQ(events, std::vector<std::string>{"before"});
  ExpectResetMaps(before);
  EXPECT_TRUE(Chip().InReset());

  bd->SetReset(0);
  bd->WritePortBuffVal(1);
  bd->WritePortBuffVal(1);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  EXPECT_FALSE(Chip().InReset());
}

TEST_F(ResetTest, ListenersRunInsideTheSendAndCanBeRemoved) {
  // As the program's own after-reset handler does: re-send the serial-mode and chip-select lines.
  bd->AddAfterResetListener([this] {
    bd->SetSer_ParB(1);
    bd->WritePortBuffVal(0);
    bd->SetCSB(1);
    bd->WritePortBuffVal(1);
  });
  int removedCalls = 0;
  const int id = bd->AddAfterResetListener([&] { ++removedCalls; });
  bd->RemoveListener(id);
  bd->RemoveListener(9999);

  bd->StrobeLine(1, 2);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"0>1,6", "0>1,2", "0>12,1", "0>1,2"}));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  EXPECT_EQ(removedCalls, 0);
}

}  // namespace
