#include "server/ScpiChip.h"

#include <algorithm>
#include <cctype>

#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/Modulus.h"
#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "chip/WordText.h"
#include "chip/modRampParams.h"
#include "regmap/cRegMap.h"
#include "server/ScpiErrors.h"
#include "session/BoardSession.h"
#include "session/SessionOps.h"

namespace scpi {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Runs a session operation and turns its failure into the instrument's: a failed transfer is the board's device
// error, anything else `code`.
template <typename F>
auto Guarded(F f, int code) {
  try {
    return f();
  } catch (const OpError& e) {
    throw ExecError{e.Kind() == ErrorKind::Transfer ? kBoardTransferFailed : code, e.what()};
  }
}

}  // namespace

ScpiChip::ScpiChip(BoardSession& held, std::string defFilePath) : held_(held), defFilePath_(std::move(defFilePath)) {
  held_.Board().GetFirmWareVersion(firmware_);
}

void ScpiChip::ReadAll() {
  cRegMap& map = held_.Board().RegMapCur();
  for (int i = 0; i <= map.RegCount(); ++i) {
    const int address = map.GetRegAddr(i);
    Guarded([&] { return ReadRegisterOp(held_, address); }, kBoardTransferFailed);
  }
}

UsbBackend& ScpiChip::Backend() { return held_.Backend(); }
int ScpiChip::Slot() const { return held_.Slot(); }
std::string ScpiChip::Device() const { return held_.Usb().ShownName(held_.Device()); }

std::string ScpiChip::AskFirmware() {
  std::string version;
  if (!held_.Board().GetFirmWareVersion(version)) version.clear();
  try {
    held_.CheckTransfers("asking the firmware version");
  } catch (const OpError&) {
    version.clear();
  }
  return version;
}

double ScpiChip::SysClkMHz() { return held_.Board().SysClk(); }
double ScpiChip::ExternalClockMHz() { return held_.Board().ExternalClkFreq(); }
void ScpiChip::SetExternalClockMHz(double mhz) {
  Guarded([&] { SetExternalClockOp(held_, mhz); }, kDataOutOfRange);
}

std::string ScpiChip::NewReg(int address) {
  std::string v;
  held_.Board().RegMapNew().GetRegValue(address, v);
  return v;
}

void ScpiChip::SetNewReg(int address, const std::string& bits) { held_.Board().RegMapNew().SetRegValue(address, bits); }

void ScpiChip::SetNewField(const RegField& field, uint64_t value) {
  std::string bits = NewReg(field.reg);
  SetFieldOf(bits, field, value);
  SetNewReg(field.reg, bits);
}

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
    if (!ok) throw OpError(ErrorKind::Transfer, shortfall);
  } catch (const OpError& e) {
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

int ScpiChip::PhaseWord() { return static_cast<int>(FieldOf(NewReg(kRegPOW), kFieldTonePOW)); }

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
  Apply([&] { return LoadRamp(held_.Board(), held_.Board().AutoIOUpdate()); },
        {kRegCFR1, kRegDRGLimit, kRegDRGStep, kRegDRGRate}, "setting the ramp");
}

RampSetup ScpiChip::Ramp(const std::vector<std::pair<int, long long>>& fieldWords) {
  std::string regs[4] = {NewReg(kRegCFR1), NewReg(kRegDRGLimit), NewReg(kRegDRGStep), NewReg(kRegDRGRate)};
  for (const auto& [field, word] : fieldWords) {
    const RampFieldInfo& f = FieldInfo(static_cast<RampField>(field));
    std::string& bits = f.reg == kRegDRGLimit ? regs[1] : f.reg == kRegDRGStep ? regs[2] : regs[3];
    bits = WithFieldWord(bits, f, word);
  }
  return RampSetupFromRegs(regs[0], regs[1], regs[2], regs[3], held_.Board().SysClk(), ActiveProfile());
}

uint64_t ScpiChip::ControlField(const RegField& field) { return FieldOf(NewReg(kRegCFR1), field); }

void ScpiChip::SetControlFields(const std::vector<std::pair<RegField, uint64_t>>& fieldValues) {
  for (const auto& [field, value] : fieldValues) SetNewField(field, value);
  Commit({kRegCFR1}, "setting the control register");
}

uint32_t ScpiChip::ProfileToneWord(int n) {
  return static_cast<uint32_t>(FieldOf(NewReg(ProfileReg(n)), InProfile(kFieldProfileFTW, n)));
}

int ScpiChip::ProfilePhaseWord(int n) {
  return static_cast<int>(FieldOf(NewReg(ProfileReg(n)), InProfile(kFieldProfilePOW, n)));
}

void ScpiChip::SetProfile(int n, std::optional<uint32_t> ftw, std::optional<int> pow) {
  const uint32_t word = ftw ? *ftw : ProfileToneWord(n);
  Apply([&] { return SetProfileTone(held_.Board(), n, word, pow, held_.Board().AutoIOUpdate()); }, {ProfileReg(n)},
        "setting profile " + std::to_string(n));
}

void ScpiChip::SetProfiles(const std::vector<ProfileWords>& profiles) {
  std::vector<int> registers;
  for (const ProfileWords& p : profiles) {
    if (p.ftw) SetNewField(InProfile(kFieldProfileFTW, p.n), *p.ftw);
    if (p.pow) SetNewField(InProfile(kFieldProfilePOW, p.n), static_cast<uint64_t>(*p.pow));
    registers.push_back(ProfileReg(p.n));
  }
  Commit(registers, "setting the list");
}

int ScpiChip::ActiveProfile() { return held_.Board().ActiveProfile(); }

void ScpiChip::SelectProfile(int n) {
  Guarded([&] { SelectProfileOp(held_, n); }, kDataOutOfRange);
}

void ScpiChip::SetModulus(const std::string& m, const std::string& n) {
  const auto [M, N] = Guarded([&] { return ReadModulusPair(m, n); }, kDataOutOfRange);
  Apply([&, M = M, N = N] { return ::SetModulus(held_.Board(), M, N, true, held_.Board().AutoIOUpdate()); },
        {kRegDRGLimit, kRegDRGStep}, "setting the modulus");
}

std::pair<std::string, std::string> ScpiChip::Modulus() {
  const ModulusReadBack r =
      ReadBackModulus(ModulusFieldsIn(NewReg(kRegDRGLimit), NewReg(kRegDRGStep)), held_.Board().SysClk());
  return {r.M.ToString(), r.N.ToString()};
}

int ScpiChip::DacWord() { return static_cast<int>(FieldOf(NewReg(kRegDACCTL), kFieldDACWord)); }

void ScpiChip::SetDacWord(int word) {
  SetNewField(kFieldDACWord, static_cast<uint64_t>(word));
  Commit({kRegDACCTL}, "setting the DAC current");
}

double ScpiChip::DacRsetOhm() { return held_.Board().DACRset(); }

int ScpiChip::PllMultiplier() {
  const int n = static_cast<int>(FieldOf(NewReg(kRegCFR2), kFieldPLLN));
  return n == 0 ? 32 : n;
}

void ScpiChip::SetPllMultiplier(int n) {
  SetNewField(kFieldPLLN, static_cast<uint64_t>(n == 32 ? 0 : n));
  Commit({kRegCFR2}, "setting the PLL multiplier");
}

bool ScpiChip::PllEnabled() { return FieldOf(NewReg(kRegCFR2), kFieldPLLBypass) == 0; }

void ScpiChip::SetPllEnabled(bool on) {
  SetNewField(kFieldPLLBypass, on ? 0 : 1);
  Commit({kRegCFR2}, "switching the PLL");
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

int ScpiChip::RegisterWidth(int address) { return ::RegisterWidth(held_.Board().RegMapCur(), address); }

std::string ScpiChip::ReadRegister(int address) {
  return Guarded([&] { return ReadRegisterOp(held_, address); }, kBoardTransferFailed);
}

void ScpiChip::WriteRegister(int address, const std::string& bits) {
  Apply([&] { return ::WriteRegister(held_.Board(), address, bits, held_.Board().AutoIOUpdate()); }, {address},
        "writing register " + std::to_string(address));
}

void ScpiChip::Reset() {
  Guarded([&] { ResetOp(held_); }, kBoardTransferFailed);
}

std::vector<std::string> ScpiChip::LoadSetup(const std::string& path) {
  const CheckedSetup setup = Guarded([&] { return ValidateSetupFile(path, defFilePath_); }, kMassStorageError);
  std::vector<std::string> lines;
  for (const SetupWarning& w : Guarded([&] { return LoadSetupOp(held_, setup); }, kMassStorageError))
    lines.push_back(WarningLine(setup, w));
  return lines;
}

void ScpiChip::SaveSetup(const std::string& path) {
  Guarded([&] { SaveSetupOp(held_, path); }, kMassStorageError);
}

bool ScpiChip::SelfTest() {
  if (AskFirmware().empty()) return false;
  try {
    const std::string before = ReadRegisterOp(held_, kRegFTW);
    WriteRegisterOp(held_, kRegFTW, before, false);
    return ReadRegisterOp(held_, kRegFTW) == before;
  } catch (const OpError&) {
    return false;
  }
}

}  // namespace scpi
