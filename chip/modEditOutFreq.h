#pragma once

#include <optional>
#include <string>

#include "regmap/Decimal.h"

// Output frequency (MHz) against the frequency tuning word (FTW) of N bits (N up to 48; 32 everywhere in the
// program). Words are carried exactly; none of these functions clips or reports errors: callers clip first.

// The tuning word of the tone registers (Single Tone, profiles): 32 bits.
inline constexpr int kToneFTWBits = 32;
inline constexpr long long kToneFTWModulus = 1LL << kToneFTWBits;

// round_half_even(Fout / SysClk * 2^N), with Fout and SysClk taken at their 15 significant digits (a frequency
// typed with up to 15 digits counts exactly as typed), computed exactly. Fout >= SysClk gives 2^N or more, a
// negative Fout a negative word. A SysClk of 0 (or not finite) gives 0: there is no frequency grid to fall on.
Decimal CalcFTW(double Fout, double SysClk, int N);

// CalcFTW for a frequency from 0 up to below SysClk, as the N-bit word a register holds: just below the clock the
// nearest word is 2^N, which N bits would hold as 0, so it is kept at 2^N - 1 (N up to 62).
long long NearestFTW(double Fout, double SysClk, int N);

// SysClk * FTW / 2^N in MHz, to the decimal type's 28 significant digits. The word may come as its decimal text
// (a value box's tag); text that is not a number counts as 0.
Decimal CalcFout(const Decimal& FTW, double SysClk, int N);
Decimal CalcFout(const std::string& FTW, double SysClk, int N);

// Display mask "0." followed by k zeros: one decimal more than the decimal place of the first significant digit of
// one LSB (CalcFout(1, SysClk, N)); "0." when that is 1 MHz or more, 40 zeros when it is 0. Without SysClk 1.0 is
// used; a SysClk that is not a number counts as 0.
std::string GetFreqFormatMask(int N, std::optional<double> SysClk = std::nullopt);

// `value` (MHz) formatted with GetFreqFormatMask(N, SysClk) and the locale separator.
std::string FormatFreq(double value, int N, std::optional<double> SysClk = std::nullopt);

// 2^N as a decimal (N 0..96).
Decimal TwoPow(int N);
