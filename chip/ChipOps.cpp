#include "chip/ChipOps.h"

#include "board/cQD4107EvalBd.h"
#include "chip/PanelRegs.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"

namespace {
const std::vector<int> kToneRegs = {kRegFTW, kRegPOW, kRegASF};
const std::vector<int> kRampRegs = {kRegCFR1, kRegDRGLimit, kRegDRGStep, kRegDRGRate};
const std::vector<int> kModulusRegs = {kRegDRGLimit, kRegDRGStep};
std::string Bits32(uint32_t w) { return WordBin(w, kModulusBits); }
}  // namespace

// ---- registers ----

bool LoadRegs(cQD4107EvalBd& bd, const std::vector<int>& regs, bool ioUpdate,
              const std::function<void(int address)>& afterEach) {
  const bool online = bd.Connected();
  bool ok = true;
  for (const int address : regs) {
    if (online)
      ok = LoadRegToChip(bd, address) && ok;
    else
      SetCurReg(bd, address, GetNewReg(bd, address));
    if (afterEach) afterEach(address);
  }
  if (ioUpdate) ok = bd.PulseIOUpdate() && ok;
  return ok || !online;
}

bool ReadRegs(cQD4107EvalBd& bd, const std::vector<int>& regs) {
  const bool online = bd.Connected();
  bool ok = true;
  for (const int address : regs) {
    if (online)
      ok = ReadRegFromChip(bd, address) && ok;
    else
      SetNewReg(bd, address, GetCurReg(bd, address));
  }
  return ok || !online;
}

bool WriteRegister(cQD4107EvalBd& bd, int address, const std::string& bits, bool ioUpdate) {
  if (!bd.SerialLoad(address, bits)) return false;
  return !ioUpdate || bd.PulseIOUpdate();
}

bool ReadRegister(cQD4107EvalBd& bd, int address, std::string& bits) { return bd.SerialRead(address, bits); }

// ---- tones ----

double MaxToneMHz(double sysClk) { return CalcFout(Decimal(kToneFTWModulus - 1), sysClk, kToneFTWBits).ToDouble(); }

bool SetTone(cQD4107EvalBd& bd, uint32_t ftw, std::optional<int> pow, bool ioUpdate) {
  SetNewReg(bd, kRegFTW, WordBin(ftw, kToneFTWBits));
  if (pow) SetNewRegLowBits(bd, kRegPOW, WordBin(*pow, kTonePOWBits));
  return LoadRegs(bd, kToneRegs, ioUpdate);
}

bool SetProfileTone(cQD4107EvalBd& bd, int profile, uint32_t ftw, std::optional<int> pow, bool ioUpdate) {
  const int reg = ProfileReg(profile & 7);
  SetNewRegField(bd, reg, kFieldProfileFTW.lsb, WordBin(ftw, kFieldProfileFTW.width));
  if (pow) SetNewRegField(bd, reg, kFieldProfilePOW.lsb, WordBin(*pow, kFieldProfilePOW.width));
  return LoadRegs(bd, {reg}, ioUpdate);
}

bool SelectProfile(cQD4107EvalBd& bd, int profile) { return bd.SetActiveProfile(profile); }

// ---- ramp ----

RampEntry EnterRampField(cQD4107EvalBd& bd, RampField f, const std::string& text) {
  const RampEntry e = ApplyRampEntry(FieldInfo(f), text, bd.SysClk());
  WriteFieldWord(bd, f, e.word);
  return e;
}

bool LoadRamp(cQD4107EvalBd& bd, bool ioUpdate) { return LoadRegs(bd, kRampRegs, ioUpdate); }

// ---- programmable modulus ----

void StoreModulusFields(cQD4107EvalBd& bd, const ModulusFields& f) {
  SetNewReg(bd, kRegDRGLimit, Bits32(f.limit) + Bits32(f.bftw));
  SetNewRegLowBits(bd, kRegDRGStep, Bits32(f.step));
}

void StoreModulusWords(cQD4107EvalBd& bd, const ModulusWords& w) { StoreModulusFields(bd, ModulusFieldsOf(w)); }

bool SetModulus(cQD4107EvalBd& bd, const Decimal& M, const Decimal& N, bool load, bool ioUpdate) {
  const ModulusWords w = ModulusWordsFor(M, N);
  bd.SetM(M);
  bd.SetN(N);
  StoreModulusWords(bd, w);
  return !load || LoadRegs(bd, kModulusRegs, ioUpdate);
}
