// Clock, PLL and profile members of the board object.

#include "board/cQD4107EvalBd.h"
#include "regmap/cRegMap.h"

namespace {

constexpr int kInternalProfileBit = 27;  // register 0: profile chosen by bits 22..20 instead of the pins
constexpr size_t kProfileSelectPos = 9;  // register 0 text: bits 22..20 are characters 10..12

// Character `pos` (1-based) of a bit text as 0/1; a character past the end counts as 0.
int BitAt(const std::string& s, size_t pos) { return pos >= 1 && pos <= s.size() && s[pos - 1] == '1' ? 1 : 0; }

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
  regMapNew_->GetRegValue(1, s);
  int nDiv = 0;
  for (size_t pos = 3; pos <= 7; ++pos) nDiv = nDiv * 2 + BitAt(s, pos);
  sysClk_ = CalcSysClk(extClk_, BitAt(s, 11), nDiv, BitAt(s, 13), BitAt(s, 1), BitAt(s, 2));
  return sysClk_;
}

int cQD4107EvalBd::GetPLLLockStatus() {
  std::string value;
  if (!SerialRead(1, value, true) || value.empty()) return 0;
  return value.back() == '1' ? 1 : 0;
}

bool cQD4107EvalBd::InternalProfileControl() {
  int bit = 0;
  return regMapNew_->GetRegBitValue(0, kInternalProfileBit, bit) && bit == 1;
}

int cQD4107EvalBd::ActiveProfile() {
  int value = 0;
  // With a board, the profile the chip runs (its register 0 as taken, the pins as the board took them); with none,
  // the edited register 0 stands in for the chip.
  std::string reg0;
  if (BoardSelected())
    reg0 = chipReg0_;
  else
    regMapNew_->GetRegValue(0, reg0);
  if (BitAt(reg0, reg0.size() - kInternalProfileBit) == 1) {
    for (size_t pos = kProfileSelectPos + 1; pos <= kProfileSelectPos + 3; ++pos) value = value * 2 + BitAt(reg0, pos);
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
    regMapNew_->GetRegValue(0, reg0);
    if (reg0.size() < kProfileSelectPos + 3) return false;
    for (int i = 0; i < 3; ++i) reg0[kProfileSelectPos + i] = ((activeProfile_ >> (2 - i)) & 1) != 0 ? '1' : '0';
    regMapNew_->SetRegValue(0, reg0);
    // The whole edited register 0 goes out, pending edits included: the chip has only whole-register writes. A
    // load that fails leaves the new bits pending in RegMapNew; no pulse then, which would only make the chip take
    // whatever else waits in its I/O buffer.
    if (!SerialLoad(0, reg0)) return false;
    return StrobeLine(kPortA, kIOUpdateBit);
  }
  SetP2((activeProfile_ >> 2) & 1);
  SetP1((activeProfile_ >> 1) & 1);
  SetP0(activeProfile_ & 1);
  return WritePortBuffVal(kPortA);
}
