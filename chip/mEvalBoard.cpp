#include "chip/mEvalBoard.h"

#include <algorithm>
#include <cmath>

#include "chip/ExactRatio.h"
#include "chip/PanelRegs.h"
#include "regmap/ChipRegs.h"

double CalcDACCurrent(int DACWord, double DACRset) { return (DACWord + 1) * (kDACCurrentConst / DACRset); }

int CalcDACWord(double I, double DACRset) {
  double x = I / (kDACCurrentConst / DACRset) - 1;
  if (x > kDACWordMax) x = kDACWordMax;
  if (!(x >= -32768.0)) x = -32768.0;          // also NaN: nothing to round
  return static_cast<int>(std::nearbyint(x));  // the default rounding mode: to nearest, ties to even
}

int GetOpMode(const std::string& reg0) {
  if (FieldOf(reg0, kFieldDirectSwitch) != 0) return 3;
  if (FieldOf(reg0, kFieldModulusEnable) != 0) return 2;
  if (FieldOf(reg0, kFieldRampEnable) != 0) return 1;
  return 0;
}

// ---- programmable modulus ----

namespace {
// The three register values of CalcFoPM / CalcM_PM, each checked with its own message.
struct PMWords {
  Decimal bftw, modLmt, modStep;
};

PMWords ReadPMWords(const char* source, const NumArg& BFTW, const NumArg& MODLmt, const NumArg& MODStep) {
  auto read = [source](const NumArg& a, const char* name) {
    if (!a.IsNumeric())
      throw ErrRecord(kErrInvalidCall, source,
                      std::string("Invalid ") + name + " parameter, numeric only values allowed");
    return a.ToDecimal(source);
  };
  PMWords w;
  w.bftw = read(BFTW, "BFTW");
  w.modLmt = read(MODLmt, "MODLimit");
  w.modStep = read(MODStep, "MODStep");
  return w;
}

Decimal ClockOf(double SysClk) { return Decimal::FromDouble(std::isfinite(SysClk) ? SysClk : 0.0); }
}  // namespace

Decimal CalcFoPM(const NumArg& BFTW, const NumArg& MODLmt, const NumArg& MODStep, double SysClk, int width) {
  const PMWords w = ReadPMWords("CalcFoPM()", BFTW, MODLmt, MODStep);
  const Decimal scale = cbasePower(2, width);
  // One division at the end where the numbers allow it, so 1/3 is not rounded before the clock multiplies it.
  try {
    return (w.bftw * w.modLmt + w.modStep) * ClockOf(SysClk) / (w.modLmt * scale);
  } catch (const DecimalError& e) {
    if (e.Number() != kErrOverflow) throw;
  }
  return (w.bftw + w.modStep / w.modLmt) * ClockOf(SysClk) / scale;
}

Decimal CalcM_PM(const NumArg& BFTW, const NumArg& MODLmt, const NumArg& MODStep, int width) {
  const PMWords w = ReadPMWords("CalcM_PM()", BFTW, MODLmt, MODStep);
  return (w.modStep + w.modLmt * w.bftw) / cbasePower(2, width);
}

Decimal CalcBFTW(const NumArg& dM, const NumArg& dN, int width) {
  return Decimal::IntDiv(dM.ToDecimal("CalcBFTW()") * cbasePower(2, width), dN.ToDecimal("CalcBFTW()"));
}

Decimal CalcMODStep(const NumArg& BFTW, const NumArg& dM, const NumArg& dN, int width) {
  const char* src = "CalcMODStep()";
  return dM.ToDecimal(src) * cbasePower(2, width) - dN.ToDecimal(src) * BFTW.ToDecimal(src);
}

double CalcFoMN(const NumArg& dM, const NumArg& dN, double SysClk) {
  const char* src = "CalcFoMN()";
  const Decimal m = dM.ToDecimal(src);
  const Decimal n = dN.ToDecimal(src);
  // One division at the end where the numbers allow it; 27-digit M and N overflow the product, not the ratio.
  try {
    return (ClockOf(SysClk) * m / n).ToDouble();
  } catch (const DecimalError& e) {
    if (e.Number() != kErrOverflow) throw;
  }
  return (ClockOf(SysClk) * (m / n)).ToDouble();
}

bool FoutToMN(double Fout, double SysClk, Decimal& M, Decimal& N) {
  if (!std::isfinite(Fout) || !std::isfinite(SysClk) || Fout <= 0 || SysClk <= 0) return false;
  // The 15-digit values as coefficient * 10^exponent, read from their own text whatever its form (plain or with an
  // exponent), then both scaled by one power of ten to whole numbers: no digit is rounded on the way.
  const auto f = ToDec15(Fout);
  const auto c = ToDec15(SysClk);
  if (!f || !c) return false;
  const int k = std::max({0, -f->exponent, -c->exponent});
  try {
    const Decimal fs = Decimal(static_cast<unsigned long long>(f->coefficient)) * Decimal::Power(10, f->exponent + k);
    const Decimal cs = Decimal(static_cast<unsigned long long>(c->coefficient)) * Decimal::Power(10, c->exponent + k);
    const Decimal g = cbaseGCD(fs, cs);
    const Decimal m = Decimal::IntDiv(fs, g);
    const Decimal n = Decimal::IntDiv(cs, g);
    M = m;
    N = n;
    return true;
  } catch (const ErrRecord&) {
    return false;  // a whole number beyond the decimal range
  }
}
