#pragma once

#include <string>

#include "regmap/Decimal.h"
#include "regmap/modNumBase.h"

// DAC full-scale current against the 10-bit DAC word, and the chip's operating mode.

inline constexpr double kDACCurrentConst = 0.0206;  // amperes * ohms per (word + 1)
inline constexpr int kDACWordMax = 1023;

// (w + 1) * (0.0206 / Rset), in amperes.
double CalcDACCurrent(int DACWord, double DACRset);
// round_half_even(I / (0.0206 / Rset) - 1) with the upper clip 1023 and no lower clip (a current below half an LSB
// gives a negative word), held within the 16-bit range; amperes in.
int CalcDACWord(double I, double DACRset);

// Operating mode from register 0 (binary text): bit 16 set -> 3 (direct switch), else bit 28 -> 2 (programmable
// modulus), else bit 11 -> 1 (ramp generator), else 0 (single tone). Missing bits count as 0.
int GetOpMode(const std::string& reg0);

// ---- programmable modulus ----
// The fraction M/N of the system clock that the chip produces from three 32-bit register values: the base tuning
// word BFTW = trunc(2^width * M / N), the modulus limit MODLmt = N and the modulus step MODStep = M * 2^width -
// N * BFTW. Every caller passes width 32. Arguments are numbers or numeric texts (NumArg); results are exact
// decimals (28 significant digits where a quotient does not terminate). Division by a zero N or MODLmt raises
// DecimalError 11, a result beyond the decimal range DecimalError 6.

// Output frequency in MHz: (BFTW + MODStep / MODLmt) * SysClk / 2^width. A text argument that is not a number raises
// ErrRecord 5 with source "CalcFoPM()" and "Invalid BFTW parameter, numeric only values allowed" (respectively
// "Invalid MODLimit ...", "Invalid MODStep ..."), checked in that order. A SysClk that is not finite counts as 0.
Decimal CalcFoPM(const NumArg& BFTW, const NumArg& MODLmt, const NumArg& MODStep, double SysClk, int width);
// M = (MODStep + MODLmt * BFTW) / 2^width; whole whenever the three came from a whole M. Errors as CalcFoPM with
// source "CalcM_PM()".
Decimal CalcM_PM(const NumArg& BFTW, const NumArg& MODLmt, const NumArg& MODStep, int width);
// trunc(dM / dN * 2^width), toward zero, computed without rounding the quotient first.
Decimal CalcBFTW(const NumArg& dM, const NumArg& dN, int width);
// dM * 2^width - dN * BFTW.
Decimal CalcMODStep(const NumArg& BFTW, const NumArg& dM, const NumArg& dN, int width);
// SysClk * dM / dN in MHz, computed in decimals and handed back as a double.
double CalcFoMN(const NumArg& dM, const NumArg& dN, double SysClk);
// The divide ratio of output frequency `Fout` at `SysClk` (both MHz) in lowest terms: both taken as their
// 15-significant-digit values (exactly as typed, also where their text would need an exponent), scaled by the same
// power of ten to whole numbers and divided by their greatest common divisor. True when M and N were set; false,
// with M and N untouched, for a zero, negative or not finite frequency or clock, or when the whole numbers leave
// the decimal range (an exact ratio that the type cannot hold is never rounded into a wrong one).
bool FoutToMN(double Fout, double SysClk, Decimal& M, Decimal& N);
