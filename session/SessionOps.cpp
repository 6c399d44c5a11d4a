#include "session/SessionOps.h"

#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "chip/WordRules.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "regmap/cRegMap.h"
#include "session/BoardSession.h"

namespace {

constexpr double kMaxSysClkMHz = 250;  // the fastest system clock the chip runs at
constexpr int kProfiles = 8;

std::string Label(BoardSession& s, int address) { return RegisterLabel(s.Board().RegMapCur(), address); }

// Runs a chip operation and checks its transfers: `what` names it in the message of a failure.
void Checked(BoardSession& s, bool ok, const std::string& what, const std::string& shortfall) {
  s.CheckTransfers(what);
  if (!ok) throw OpError(ErrorKind::Transfer, shortfall, {.slot = s.Slot()});
}

std::string NewValue(BoardSession& s, int address) {
  std::string v;
  s.Board().RegMapNew().GetRegValue(address, v);
  return v;
}

// A tone on a clock the chip does not run at is no tone: refused before anything is written.
void CheckClock(const std::string& reg1, double sysClk, double extClk) {
  const bool bypassed = FieldOf(reg1, kFieldPLLBypass) != 0;
  const bool locked = FieldOf(reg1, kFieldPLLLock) != 0;
  std::string problem;
  if (!bypassed && !locked)
    problem = "the PLL is not locked: it cannot make a system clock of " + Text15(sysClk) +
              " MHz from the external clock of " + Text15(extClk) + " MHz";
  else if (sysClk > kMaxSysClkMHz)
    problem = "the system clock of " + Text15(sysClk) + " MHz is above the chip's " + Text15(kMaxSysClkMHz) + " MHz";
  if (!problem.empty())
    throw OpError(ErrorKind::Clock, problem + "; nothing was written (--no-clock-check writes anyway)");
}

void CheckProfile(int profile) {
  if (profile < 0 || profile >= kProfiles)
    throw BadValueError(ValueFault::OutOfRange, "profile " + std::to_string(profile) + " is out of range: 0 to " +
                                                    std::to_string(kProfiles - 1));
}

}  // namespace

std::string BoardLine(BoardSession& s) { return "board " + std::to_string(s.Slot()) + " (" + s.Device() + ")"; }

std::string ReadRegisterOp(BoardSession& s, int address) { return s.ReadRegister(address); }

void WriteRegisterOp(BoardSession& s, int address, const std::string& bits, bool ioUpdate) {
  const bool ok = WriteRegister(s.Board(), address, bits, ioUpdate);
  Checked(s, ok, "writing " + Label(s, address), Label(s, address) + " could not be written");
}

void SetFieldsOp(BoardSession& s, const std::vector<std::pair<RegField, uint64_t>>& fields, bool ioUpdate) {
  if (fields.empty()) return;
  const int reg = fields.front().first.reg;
  for (const auto& [field, value] : fields)
    if (field.reg != reg || field.width >= 64 || value >> field.width != 0)
      throw BadValueError(ValueFault::OutOfRange, "value " + std::to_string(value) + " is out of range: 0 to " +
                                                      std::to_string((uint64_t{1} << field.width) - 1));
  std::string bits = s.ReadRegister(reg);
  for (const auto& [field, value] : fields) SetFieldOf(bits, field, value);
  WriteRegisterOp(s, reg, bits, ioUpdate);
}

uint64_t FieldOp(BoardSession& s, const RegField& field) { return FieldOf(s.ReadRegister(field.reg), field); }

void IOUpdateOp(BoardSession& s) { s.PulseIOUpdate(); }

void ResetOp(BoardSession& s) {
  s.Board().PulseReset();
  s.CheckTransfers("pulsing reset");
}

double SysClockOp(BoardSession& s) {
  s.ReadRegister(kRegCFR2);
  return s.Board().SysClk();
}

void SetExternalClockOp(BoardSession& s, double mhz) {
  if (const auto problem = ExternalClockProblem(mhz)) throw BadValueError(ValueFault::OutOfRange, *problem);
  s.Board().SetExternalClkFreq(mhz);
}

ToneResult SetToneOp(BoardSession& s, const ToneRequest& request) {
  cQD4107EvalBd& bd = s.Board();
  if (request.profile) CheckProfile(*request.profile);
  ToneResult r;
  // The system clock the chip runs on now: register 1 as the chip has it, and the external clock.
  const std::string pll = s.ReadRegister(kRegCFR2);
  r.sysClockMHz = bd.SysClk();
  r.extClockMHz = bd.ExternalClkFreq();
  r.ftw = FrequencyWordOf(request.mhz.value, r.sysClockMHz, request.mhz.shown);
  if (request.checkClock) CheckClock(pll, r.sysClockMHz, r.extClockMHz);
  std::optional<int> pow;
  if (request.deg) pow = PhaseWordOf(request.deg->value, request.deg->shown);

  r.profile = request.profile;
  r.reg = request.profile ? ProfileReg(*request.profile) : kRegFTW;
  // What the window holds before its LOAD: the chip's registers with the new words in them.
  for (const int reg : request.profile ? std::vector<int>{r.reg} : std::vector<int>{kRegFTW, kRegPOW, kRegASF})
    s.ReadRegister(reg);
  const bool ok = request.profile ? SetProfileTone(bd, *request.profile, r.ftw, pow, request.ioUpdate)
                                  : SetTone(bd, r.ftw, pow, request.ioUpdate);
  Checked(s, ok, "setting the tone in " + Label(s, r.reg), Label(s, r.reg) + " could not be written");
  if (!pow)
    pow = static_cast<int>(request.profile ? FieldOf(NewValue(s, r.reg), kFieldProfilePOW)
                                           : FieldOf(NewValue(s, kRegPOW), kFieldTonePOW));
  r.pow = *pow;
  r.regBits = NewValue(s, r.reg);
  r.pllBypassed = FieldOf(pll, kFieldPLLBypass) != 0;
  r.pllLocked = FieldOf(pll, kFieldPLLLock) != 0;
  r.frequencyExact = ExactFrequencyText(r.ftw, r.sysClockMHz, kToneFTWBits);
  r.phaseExact = ExactPhaseText(r.pow);
  r.ioUpdate = request.ioUpdate;
  return r;
}

int ActiveProfileOp(BoardSession& s) {
  s.ReadRegister(kRegCFR1);  // the profile control bits as the chip has them
  return s.Board().ActiveProfile();
}

void SelectProfileOp(BoardSession& s, int profile) {
  CheckProfile(profile);
  const std::string label = "profile " + std::to_string(profile);
  Checked(s, SelectProfile(s.Board(), profile), "selecting " + label, label + " could not be selected");
}

RampEntry EnterRampOp(BoardSession& s, RampField field, const std::string& text) {
  s.ReadRegister(kRegCFR2);  // the entry rules take the system clock the chip runs on now
  return EnterRampField(s.Board(), field, text);
}

void LoadRampOp(BoardSession& s, bool ioUpdate) {
  Checked(s, LoadRamp(s.Board(), ioUpdate), "loading the ramp registers", "the ramp registers could not be written");
}

ModulusFields SetModulusOp(BoardSession& s, std::string_view m, std::string_view n, bool load, bool ioUpdate) {
  const auto [M, N] = ReadModulusPair(m, n);
  Checked(s, SetModulus(s.Board(), M, N, load, ioUpdate), "loading the modulus registers",
          "the modulus registers could not be written");
  return ModulusFieldsOf(ModulusWordsFor(M, N));
}

std::vector<SetupWarning> LoadSetupOp(BoardSession& s, const CheckedSetup& setup) {
  const size_t before = s.Messages().size();
  const bool ok = ApplySetup(s.Board(), setup.name, setup.data);
  s.CheckTransfers("loading the setup file " + setup.name + ": the board may hold part of it");
  if (!ok) {
    const auto messages = s.Messages();
    throw OpError(ErrorKind::BadFile, messages.size() > before ? messages.back() : setup.name + ": not loaded");
  }
  return setup.warnings;
}

void SaveSetupOp(BoardSession& s, const std::string& path) {
  const size_t before = s.Messages().size();
  const bool ok = SaveSetup(s.Board(), path);
  s.CheckTransfers("reading the chip for " + path + " (the file was not written)");
  if (!ok) {
    const auto messages = s.Messages();
    throw OpError(ErrorKind::BadFile, messages.size() > before ? messages.back() : path + ": not written");
  }
}
