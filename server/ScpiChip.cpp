#include "server/ScpiChip.h"

#include <algorithm>
#include <cctype>

#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "chip/modRampParams.h"
#include "regmap/cRegMap.h"
#include "server/ScpiErrors.h"
#include "tools/CtlBoard.h"
#include "tools/CtlCommands.h"
#include "tools/CtlErrors.h"

namespace scpi {

namespace {

constexpr int kRegControl = 0;
constexpr int kRegClock = 1;
constexpr int kRegDac = 2;
constexpr int kRegFTW = 3;
constexpr int kRegPOW = 4;
constexpr int kRegASF = 5;
constexpr int kFirstProfileReg = 9;
constexpr int kDacBits = 10;
constexpr int kMultiplierLsb = 9;
constexpr int kMultiplierBits = 5;
constexpr int kPllPowerDownBit = 5;
constexpr int kProfilePhaseLsb = 32;

// Bits lsb .. lsb + width - 1 of a binary text as a number (missing bits count as 0).
long long Field(const std::string& bits, int lsb, int width) {
  long long v = 0;
  const int len = static_cast<int>(bits.size());
  for (int b = lsb + width - 1; b >= lsb; --b) v = v * 2 + (b < len && bits[len - 1 - b] == '1' ? 1 : 0);
  return v;
}

std::string WithField(std::string bits, int lsb, int width, long long value) {
  const int len = static_cast<int>(bits.size());
  for (int b = lsb; b < lsb + width && b < len; ++b) bits[len - 1 - b] = ((value >> (b - lsb)) & 1) ? '1' : '0';
  return bits;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Runs a tool routine and turns its failure into the instrument's.
template <typename F>
void Guarded(F f, int code) {
  try {
    f();
  } catch (const CtlError& e) {
    throw ExecError{e.Code() == kExitTransfer ? kBoardTransferFailed : code, e.what()};
  }
}

}  // namespace

ScpiChip::ScpiChip(CtlBoard& held, std::string defFilePath) : held_(held), defFilePath_(std::move(defFilePath)) {
  held_.Board().GetFirmWareVersion(firmware_);
}

void ScpiChip::ReadAll() {
  cRegMap& map = held_.Board().RegMapCur();
  for (int i = 0; i <= map.RegCount(); ++i) {
    const int address = map.GetRegAddr(i);
    Guarded([&] { held_.ReadRegister(address); }, kBoardTransferFailed);
  }
}

int ScpiChip::Slot() const { return held_.Slot(); }
std::string ScpiChip::Device() const { return held_.Usb().ShownName(held_.Device()); }

std::string ScpiChip::AskFirmware() {
  std::string version;
  if (!held_.Board().GetFirmWareVersion(version)) version.clear();
  try {
    held_.CheckTransfers("asking the firmware version");
  } catch (const CtlError&) {
    version.clear();
  }
  return version;
}

double ScpiChip::SysClkMHz() { return held_.Board().SysClk(); }
double ScpiChip::ExternalClockMHz() { return held_.Board().ExternalClkFreq(); }
void ScpiChip::SetExternalClockMHz(double mhz) { held_.Board().SetExternalClkFreq(mhz); }

std::string ScpiChip::NewReg(int address) {
  std::string v;
  held_.Board().RegMapNew().GetRegValue(address, v);
  return v;
}

void ScpiChip::SetNewReg(int address, const std::string& bits) { held_.Board().RegMapNew().SetRegValue(address, bits); }

void ScpiChip::Check(const std::string& what) {
  Guarded([&] { held_.CheckTransfers(what); }, kBoardTransferFailed);
}

void ScpiChip::Commit(const std::vector<int>& registers, const std::string& what) {
  cQD4107EvalBd& bd = held_.Board();
  Apply([&] { return LoadRegs(bd, registers, bd.AutoIOUpdate()); }, registers, what, "not every register went out");
}

void ScpiChip::Apply(const std::function<bool()>& operation, const std::vector<int>& registers, const std::string& what,
                     const char* shortfall) {
  cQD4107EvalBd& bd = held_.Board();
  try {
    const bool ok = operation();
    held_.CheckTransfers(what);
    if (!ok) throw CtlError(kExitTransfer, shortfall);
  } catch (const CtlError& e) {
    for (const int reg : registers) {
      std::string cur;
      bd.RegMapCur().GetRegValue(reg, cur);
      SetNewReg(reg, cur);
    }
    throw ExecError{kBoardTransferFailed, what + ": " + e.what()};
  }
}

uint32_t ScpiChip::ToneWord() { return static_cast<uint32_t>(BinWord(NewReg(kRegFTW))); }

void ScpiChip::SetToneWord(uint32_t ftw) {
  Apply([&] { return SetTone(held_.Board(), ftw, std::nullopt, held_.Board().AutoIOUpdate()); },
        {kRegFTW, kRegPOW, kRegASF}, "setting the frequency");
}

int ScpiChip::PhaseWord() { return static_cast<int>(Field(NewReg(kRegPOW), 0, kTonePOWBits)); }

void ScpiChip::SetPhaseWord(int pow) {
  const uint32_t ftw = ToneWord();
  Apply([&] { return SetTone(held_.Board(), ftw, pow, held_.Board().AutoIOUpdate()); }, {kRegFTW, kRegPOW, kRegASF},
        "setting the phase");
}

long long ScpiChip::RampWord(int field) {
  const RampFieldInfo& f = FieldInfo(static_cast<RampField>(field));
  return FieldWord(NewReg(f.reg), f);
}

void ScpiChip::SetRampWords(const std::vector<std::pair<int, long long>>& fieldWords) {
  for (const auto& [field, word] : fieldWords) {
    const RampFieldInfo& f = FieldInfo(static_cast<RampField>(field));
    SetNewReg(f.reg, WithFieldWord(NewReg(f.reg), f, word));
  }
  Apply([&] { return LoadRamp(held_.Board(), held_.Board().AutoIOUpdate()); }, {kRegControl, 6, 7, 8},
        "setting the ramp");
}

int ScpiChip::ControlBit(int bit) { return static_cast<int>(Field(NewReg(kRegControl), bit, 1)); }

void ScpiChip::SetControlBits(const std::vector<std::pair<int, int>>& bitValues) {
  std::string reg = NewReg(kRegControl);
  for (const auto& [bit, value] : bitValues) reg = WithField(reg, bit, 1, value);
  SetNewReg(kRegControl, reg);
  Commit({kRegControl}, "setting the control register");
}

uint32_t ScpiChip::ProfileToneWord(int n) {
  return static_cast<uint32_t>(Field(NewReg(kFirstProfileReg + n), 0, kToneFTWBits));
}

int ScpiChip::ProfilePhaseWord(int n) {
  return static_cast<int>(Field(NewReg(kFirstProfileReg + n), kProfilePhaseLsb, kTonePOWBits));
}

void ScpiChip::SetProfile(int n, std::optional<uint32_t> ftw, std::optional<int> pow) {
  const uint32_t word = ftw ? *ftw : ProfileToneWord(n);
  Apply([&] { return SetProfileTone(held_.Board(), n, word, pow, held_.Board().AutoIOUpdate()); },
        {kFirstProfileReg + n}, "setting profile " + std::to_string(n));
}

int ScpiChip::ActiveProfile() { return held_.Board().ActiveProfile(); }

void ScpiChip::SelectProfile(int n) {
  const bool ok = ::SelectProfile(held_.Board(), n);
  Check("selecting profile " + std::to_string(n));
  if (!ok) throw ExecError{kBoardTransferFailed, "profile " + std::to_string(n) + " was not selected"};
}

int ScpiChip::DacWord() { return static_cast<int>(Field(NewReg(kRegDac), 0, kDacBits)); }

void ScpiChip::SetDacWord(int word) {
  SetNewReg(kRegDac, WithField(NewReg(kRegDac), 0, kDacBits, word));
  Commit({kRegDac}, "setting the DAC current");
}

double ScpiChip::DacRsetOhm() { return held_.Board().DACRset(); }

int ScpiChip::PllMultiplier() {
  const int n = static_cast<int>(Field(NewReg(kRegClock), kMultiplierLsb, kMultiplierBits));
  return n == 0 ? 32 : n;
}

void ScpiChip::SetPllMultiplier(int n) {
  SetNewReg(kRegClock, WithField(NewReg(kRegClock), kMultiplierLsb, kMultiplierBits, n == 32 ? 0 : n));
  Commit({kRegClock}, "setting the PLL multiplier");
}

bool ScpiChip::PllEnabled() { return Field(NewReg(kRegClock), kPllPowerDownBit, 1) == 0; }

void ScpiChip::SetPllEnabled(bool on) {
  SetNewReg(kRegClock, WithField(NewReg(kRegClock), kPllPowerDownBit, 1, on ? 0 : 1));
  Commit({kRegClock}, "switching the PLL");
}

bool ScpiChip::PllLocked() {
  const int locked = held_.Board().GetPLLLockStatus();
  Check("reading the PLL lock flag");
  return locked == 1;
}

int ScpiChip::RegisterAddress(const std::string& name) {
  cRegMap& map = held_.Board().RegMapCur();
  for (int i = 0; i <= map.RegCount(); ++i) {
    std::string n;
    map.GetRegName(i, n);
    if (Lower(n) == Lower(name)) return map.GetRegAddr(i);
  }
  return -1;
}

int ScpiChip::RegisterWidth(int address) {
  int width = 0;
  if (!held_.Board().RegMapCur().GetRegLength(address, width)) return 0;
  return width;
}

std::string ScpiChip::ReadRegister(int address) {
  std::string bits;
  const bool ok = ::ReadRegister(held_.Board(), address, bits);
  Check("reading register " + std::to_string(address));
  if (!ok) throw ExecError{kBoardTransferFailed, "register " + std::to_string(address) + " was not read"};
  return bits;
}

void ScpiChip::WriteRegister(int address, const std::string& bits) {
  Apply([&] { return ::WriteRegister(held_.Board(), address, bits, held_.Board().AutoIOUpdate()); }, {address},
        "writing register " + std::to_string(address));
}

void ScpiChip::Reset() {
  Guarded([&] { CmdReset(held_); }, kBoardTransferFailed);
}

void ScpiChip::LoadSetup(const std::string& path) {
  CheckedSetup setup;
  Guarded([&] { setup = ValidateSetupFile(path, defFilePath_); }, kMassStorageError);
  Guarded([&] { CmdSetupLoad(held_, setup); }, kMassStorageError);
}

void ScpiChip::SaveSetup(const std::string& path) {
  Guarded([&] { CmdSetupSave(held_, path); }, kMassStorageError);
}

bool ScpiChip::SelfTest() {
  if (AskFirmware().empty()) return false;
  try {
    const std::string before = held_.ReadRegister(kRegFTW);
    const bool written = ::WriteRegister(held_.Board(), kRegFTW, before, false);
    held_.CheckTransfers("writing the test register");
    return written && held_.ReadRegister(kRegFTW) == before;
  } catch (const CtlError&) {
    return false;
  }
}

}  // namespace scpi
