#pragma once

// Phase in degrees against the 14-bit phase offset word (POW): 2^14 words per 360 degrees.

inline constexpr int kTonePOWBits = 14;
inline constexpr int kPOWModulus = 16384;
inline constexpr int kPOWMax = 16383;  // 359.97802734375 degrees, shown as 359.978

// Degrees of word `w`: (360 / 2^14) * w.
double CalcPhaseDeg(double POW);
// round_half_even(2^14 * deg / 360) with deg taken at 15 significant digits, exactly; no clipping (a negative angle
// gives a negative word). Results beyond the 32-bit range are held at its ends.
int CalcPOW(double deg);
