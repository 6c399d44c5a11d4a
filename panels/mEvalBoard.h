#pragma once

#include <string>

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
// The same from register 0 of RegMapNew (0 without a board).
int GetOpMode();
