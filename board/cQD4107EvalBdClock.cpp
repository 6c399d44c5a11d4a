// Clock, PLL and profile members of the board object.

#include "board/cQD4107EvalBd.h"
#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"

namespace {
int FieldInt(const std::string& bits, RegField f) { return static_cast<int>(FieldOf(bits, f)); }
}  // namespace

double cQD4107EvalBd::CalcSysClk(double dExtClk, int iPLLPD, int iNDiv, int iPLLInDiv, int iPllOutDiv, int i2xMult) {
  if (iPLLPD != 0) return dExtClk;
  double f = dExtClk;
  f /= iPLLInDiv == 1 ? 2.0 : 1.0;
  f *= iNDiv == 0 ? 32.0 : static_cast<double>(iNDiv);
  f /= iPllOutDiv == 1 ? 2.0 : 1.0;
  f *= i2xMult == 1 ? 2.0 : 1.0;
  return f;
}

double cQD4107EvalBd::SysClk() {
  // The edited register 1, so that windows show the clock the user is setting up before it is loaded.
  std::string s;
  regMapNew_->GetRegValue(kRegCFR2, s);
  sysClk_ = CalcSysClk(extClk_, FieldInt(s, kFieldPLLBypass), FieldInt(s, kFieldPLLN), FieldInt(s, kFieldPLLInDiv),
                       FieldInt(s, kFieldPLLOutDiv), FieldInt(s, kFieldPLL2x));
  return sysClk_;
}

int cQD4107EvalBd::GetPLLLockStatus() {
  std::string value;
  if (!SerialRead(kRegCFR2, value, true)) return 0;
  return FieldInt(value, kFieldPLLLock);
}

bool cQD4107EvalBd::InternalProfileControl() {
  int bit = 0;
  return regMapNew_->GetRegBitValue(kRegCFR1, kFieldInternalProfile.lsb, bit) && bit == 1;
}

int cQD4107EvalBd::ActiveProfile() {
  int value = 0;
  // With a board, the profile the chip runs (its register 0 as taken, the pins as the board took them); with none,
  // the edited register 0 stands in for the chip.
  std::string reg0;
  if (Connected())
    reg0 = chipReg0_;
  else
    regMapNew_->GetRegValue(kRegCFR1, reg0);
  if (FieldOf(reg0, kFieldInternalProfile) != 0) {
    value = FieldInt(reg0, kFieldProfileSelect);
  } else {
    value = P2() * 4 + P1() * 2 + P0();
  }
  activeProfile_ = value;
  return value;
}

bool cQD4107EvalBd::SetActiveProfile(int value) { return SelectProfile(value); }

bool cQD4107EvalBd::SelectProfile(int value) {
  activeProfile_ = value & 7;
  if (InternalProfileControl()) {
    std::string reg0;
    regMapNew_->GetRegValue(kRegCFR1, reg0);
    if (!SetFieldOf(reg0, kFieldProfileSelect, static_cast<uint64_t>(activeProfile_))) return false;
    regMapNew_->SetRegValue(kRegCFR1, reg0);
    // The whole edited register 0 goes out, pending edits included: the chip has only whole-register writes. A
    // load that fails leaves the new bits pending in RegMapNew; no pulse then, which would only make the chip take
    // whatever else waits in its I/O buffer.
    if (!SerialLoad(kRegCFR1, reg0)) return false;
    return PulseIOUpdate();
  }
  SetP2((activeProfile_ >> 2) & 1);
  SetP1((activeProfile_ >> 1) & 1);
  SetP0(activeProfile_ & 1);
  return WritePortBuffVal(kPortA);
}
