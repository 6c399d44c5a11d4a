#include "panels/mEvalBoard.h"

#include <cmath>

#include "panels/PanelRegs.h"

double CalcDACCurrent(int DACWord, double DACRset) { return (DACWord + 1) * (kDACCurrentConst / DACRset); }

int CalcDACWord(double I, double DACRset) {
  double x = I / (kDACCurrentConst / DACRset) - 1;
  if (x > kDACWordMax) x = kDACWordMax;
  if (!(x >= -32768.0)) x = -32768.0;          // also NaN: nothing to round
  return static_cast<int>(std::nearbyint(x));  // the default rounding mode: to nearest, ties to even
}

int GetOpMode(const std::string& reg0) {
  auto bit = [&](size_t n) { return n < reg0.size() && reg0[reg0.size() - 1 - n] != '0'; };
  if (bit(16)) return 3;
  if (bit(28)) return 2;
  if (bit(11)) return 1;
  return 0;
}

int GetOpMode() { return GetOpMode(GetNewReg(0)); }
