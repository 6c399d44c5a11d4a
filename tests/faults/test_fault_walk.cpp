// Every board operation, with each of its transfers failing in turn, and again with every transfer failing from that
// one on (a board pulled out in the middle). Each run checks that the operation says it failed and that the program's
// picture of the board is the board's: RegMapCur holds what the chip has taken into its registers, RegMapNew holds
// that or a value still pending, the port buffers hold the firmware's port levels, and the bit order, active profile
// and reset line the program assumes are the chip's.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "base/Notifier.h"
#include "chip/modSetupFile.h"
#include "tests/common/SimRig.h"

namespace fs = std::filesystem;

namespace {

const std::string kD16 = "1100101000110101";
const std::string kD32 = "10110011100011110000111110000001";
const std::string kD48 = "010101010101010101010101000000001111111100000000";
const std::string kD64 = kD32 + "01100110011001100110011001100110";
const std::string kLsbFirst = "00000000100000000000000000000000";  // register 0, bit 23
const std::string kInternal = "00001000000000000000000000000000";  // register 0, bit 27: profiles by register 0
const std::string kPllLocked = "0001010000000000";                 // register 1: x10 from 25 MHz, PLL on

// Writes a value to the chip through the program, so that chip and maps agree on it.
void Loaded(SimRig& rig, int address, const std::string& value) {
  ASSERT_TRUE(rig.board->SerialLoad(address, value));
  ASSERT_TRUE(rig.board->PulseIOUpdate());
}

// An edit in RegMapNew that is not loaded yet.
void Pending(SimRig& rig, int address, const std::string& value) { rig.board->RegMapNew().SetRegValue(address, value); }

void ParallelPort(SimRig& rig) { ASSERT_TRUE(rig.board->WritePortBuffVal(0, 0x00)); }

std::string TempFolder() {
  static const std::string folder = [] {
    const fs::path p = fs::temp_directory_path() / ("qd_fault_walk_" + std::to_string(getpid()));
    fs::create_directories(p);
    return p.string();
  }();
  return folder;
}

std::string SetupFileText() {
  std::string t =
      "\"QD4107 Setup File\"\r\n\"Rev.\",\"1.0\"\r\n\"\"\r\n\"Addr(Hex)\",\"Value(Bin)\",\"Value(Hex)\"\r\n";
  for (const auto& [a, v] : std::vector<std::pair<const char*, std::string>>{
           {"00", kLsbFirst}, {"01", kPllLocked}, {"03", kD32}, {"04", kD16}, {"0C", kD48}})
    t += "\"" + std::string(a) + "\",\"" + v + "\",\"\"\r\n";
  t += "\"\",\"\",\"\"\r\n\"Other Settings...\"\r\n\"External Clock:\",25\r\n\"MVal:\",1\r\n\"NVal:\",250\r\n"
       "\"DAC Rset Value:\",4620\r\n\"Auto Update:\",#TRUE#\r\n\"PS0 Pin:\",1\r\n\"PS1 Pin:\",0\r\n\"PS2 Pin:\",1\r\n"
       "\"Power Down Pin:\",1\r\n\"Reset Pin:\",0\r\n";
  return t;
}

struct Operation {
  const char* name;
  std::function<void(SimRig&)> prepare;  // the state the operation starts from, reached without faults
  std::function<bool(SimRig&)> run;      // the operation; true when it says it succeeded
  std::map<int, std::string> intended;   // values the operation writes, which may stay pending in RegMapNew
};

std::vector<Operation> Operations() {
  auto none = [](SimRig&) {};
  auto read = [](int address) {
    return [address](SimRig& r) {
      std::string v;
      return r.board->SerialRead(address, v);
    };
  };
  auto loadNew = [](int address) {
    return [address](SimRig& r) { return r.board->SerialLoad(address, r.NewReg(address)); };
  };
  const std::string setupFile = TempFolder() + "/walk.stp";
  std::ofstream(setupFile, std::ios::binary) << SetupFileText();

  return {
      {"serial load, 32-bit control register", [](SimRig& r) { Pending(r, 0, kInternal); }, loadNew(0), {}},
      {"serial load, 16-bit clock register", [](SimRig& r) { Pending(r, 1, kPllLocked); }, loadNew(1), {}},
      {"serial load, 32-bit tuning word", [](SimRig& r) { Pending(r, 3, kD32); }, loadNew(3), {}},
      {"serial load, 64-bit ramp register", [](SimRig& r) { Pending(r, 6, kD64); }, loadNew(6), {}},
      {"serial load, 48-bit profile register", [](SimRig& r) { Pending(r, 12, kD48); }, loadNew(12), {}},
      {"serial load, least significant bit first",
       [](SimRig& r) {
         Loaded(r, 0, kLsbFirst);
         Pending(r, 4, kD16);
       },
       loadNew(4),
       {}},
      {"serial read, 16-bit clock register with lock bit",
       [](SimRig& r) {
         r.Chip().SetExternalClkFreq(25);
         Loaded(r, 1, kPllLocked);
       },
       read(1),
       {}},
      {"serial read, 32-bit tuning word", [](SimRig& r) { Loaded(r, 3, kD32); }, read(3), {}},
      {"serial read, 64-bit ramp register", [](SimRig& r) { Loaded(r, 7, kD64); }, read(7), {}},
      {"serial read, least significant bit first",
       [](SimRig& r) {
         Loaded(r, 3, kD32);
         Loaded(r, 0, kLsbFirst);
       },
       read(3),
       {}},
      {"serial read, profile register by pins",
       [](SimRig& r) {
         Loaded(r, 12, kD48);
         ASSERT_TRUE(r.board->SetActiveProfile(5));
       },
       read(12),
       {}},
      {"serial read, profile register by register 0",
       [](SimRig& r) {
         Loaded(r, 12, kD48);
         Pending(r, 0, kInternal);
         Loaded(r, 0, kInternal);
         ASSERT_TRUE(r.board->SetActiveProfile(5));
       },
       read(12),
       {}},
      {"serial read, profile register by register 0, maps untouched",
       [](SimRig& r) {
         Loaded(r, 9, kD48);
         Pending(r, 0, kInternal);
         Loaded(r, 0, kInternal);
         ASSERT_TRUE(r.board->SetActiveProfile(2));
       },
       [](SimRig& r) {
         std::string v;
         return r.board->SerialRead(9, v, true);
       },
       {}},
      {"PLL lock status",
       [](SimRig& r) {
         r.Chip().SetExternalClkFreq(25);
         Loaded(r, 1, kPllLocked);
       },
       [](SimRig& r) { return r.board->GetPLLLockStatus() == 1; },
       {}},
      {"parallel load",
       [](SimRig& r) {
         ParallelPort(r);
         Pending(r, 3, kD32);
       },
       [](SimRig& r) { return r.board->ParallelLoad(3, r.NewReg(3)); },
       {}},
      {"parallel read",
       [](SimRig& r) {
         Loaded(r, 2, kD32);
         ParallelPort(r);
       },
       [](SimRig& r) {
         std::string v;
         return r.board->ParallelRead(2, v);
       },
       {}},
      {"parallel read, pin by pin",
       [](SimRig& r) {
         Loaded(r, 2, kD32);
         ParallelPort(r);
       },
       [](SimRig& r) {
         std::string v;
         return r.board->ParallelRead1(2, v);
       },
       {}},
      {"I/O update strobe taking a written register",
       [](SimRig& r) { ASSERT_TRUE(r.board->SerialLoad(3, kD32)); },
       [](SimRig& r) { return r.board->PulseIOUpdate(); },
       {}},
      {"I/O update strobe taking a new bit order",
       [](SimRig& r) { ASSERT_TRUE(r.board->SerialLoad(0, kLsbFirst)); },
       [](SimRig& r) { return r.board->PulseIOUpdate(); },
       {}},
      {"reset strobe", [](SimRig& r) { Loaded(r, 3, kD32); }, [](SimRig& r) { return r.board->PulseReset(); }, {}},
      {"power-down pin",
       none,
       [](SimRig& r) {
         r.board->SetPwrDwnCtl(1);
         return r.board->WritePortBuffVal(0);
       },
       {}},
      {"control lines brought up", none, [](SimRig& r) { return BringUpBoardLines(*r.board); }, {}},
      {"active profile by pins", none, [](SimRig& r) { return r.board->SetActiveProfile(6); }, {}},
      {"active profile by register 0",
       [](SimRig& r) {
         Pending(r, 0, kInternal);
         Loaded(r, 0, kInternal);
       },
       [](SimRig& r) { return r.board->SetActiveProfile(3); },
       {{0, "00001000001100000000000000000000"}}},
      {"setup load",
       none,
       [setupFile](SimRig& r) { return LoadSetup(*r.board, setupFile); },
       {{0, kLsbFirst}, {1, kPllLocked}, {3, kD32}, {4, kD16}, {12, kD48}}},
      {"setup save",
       [](SimRig& r) {
         Loaded(r, 3, kD32);
         Loaded(r, 12, kD48);
         ASSERT_TRUE(r.board->SetActiveProfile(4));
       },
       [](SimRig& r) { return SaveSetup(*r.board, TempFolder() + "/saved.stp"); },
       {}},
  };
}

class FaultWalk : public ::testing::Test {
 protected:
  // A fresh board stack brought to the operation's starting state, and the maps as they were then.
  std::unique_ptr<SimRig> Start(const Operation& op) {
    auto rig = std::make_unique<SimRig>(1);
    op.prepare(*rig);
    newBefore_ = SimRig::Values(rig->board->RegMapNew());
    rig->Sim().ClearTrace();
    notes_.Clear();
    return rig;
  }

  // The program's picture of the board against the simulated chip and firmware.
  void ExpectAgreement(SimRig& rig, const Operation& op) {
    cQD4107EvalBd& bd = *rig.board;
    SimChip& chip = rig.Chip();
    cRegMap& cur = bd.RegMapCur();
    for (int i = 0; i <= cur.RegCount(); ++i) {
      const int a = cur.GetRegAddr(i);
      std::string inCur = rig.CurReg(a);
      std::string onChip = chip.BufferedValue(a);
      if (a == 1) inCur.back() = onChip.back() = '-';  // bit 0 read back is the lock flag, not a stored bit
      EXPECT_EQ(inCur, onChip) << "RegMapCur, register " << a;
      const std::string inNew = rig.NewReg(a);
      const auto intended = op.intended.find(a);
      const bool pendingOk =
          inNew == newBefore_[static_cast<size_t>(i)] || (intended != op.intended.end() && inNew == intended->second);
      EXPECT_TRUE(inNew == rig.CurReg(a) || pendingOk) << "RegMapNew, register " << a << ": " << inNew;
    }
    for (int port = 0; port < cQD4107EvalBd::kPortBuffCount; ++port)
      EXPECT_EQ(bd.GetPortBuffVal(port) & 0xFF, rig.Sim().PortValue(static_cast<SimBoard::Port>(port)))
          << "port buffer " << port;
    EXPECT_EQ(bd.SPI_LSB_First(), chip.LsbFirst()) << "bit order";
    EXPECT_EQ(bd.ActiveProfile(), chip.ActiveProfile()) << "active profile";
    EXPECT_EQ(bd.Reset() == 1, chip.InReset()) << "reset line";
  }

  RecordingNotifier notes_;
  ScopedNotifier scoped_{notes_};
  std::vector<std::string> newBefore_;
};

TEST_F(FaultWalk, EveryOperationWithEveryTransferFailing) {
  for (const Operation& op : Operations()) {
    SCOPED_TRACE(op.name);
    auto rig = Start(op);
    ASSERT_TRUE(op.run(*rig)) << "without faults";
    ExpectAgreement(*rig, op);
    const int transfers = static_cast<int>(rig->Sim().Trace().size());
    ASSERT_GT(transfers, 0);

    for (const bool unplugged : {false, true}) {
      for (int k = 1; k <= transfers; ++k) {
        SCOPED_TRACE((unplugged ? "every transfer failing from transfer " : "failing transfer ") + std::to_string(k));
        rig.reset();  // its end clears the program-wide state, which the next one sets
        rig = Start(op);
        const int last = unplugged ? k + 4 * transfers : k;
        for (int n = k; n <= last; ++n) rig->Sim().Faults().FailNth(n);
        EXPECT_FALSE(op.run(*rig));
        rig->Sim().Faults().Clear();
        ExpectAgreement(*rig, op);
        if (::testing::Test::HasFailure()) return;  // one broken run says enough
      }
    }
  }
  fs::remove_all(TempFolder());
}

}  // namespace
