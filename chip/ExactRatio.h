#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Exact arithmetic for the word conversions: a double taken as its 15-significant-digit text, scaled by a power of
// two and divided by another such double, rounded once to a whole number, ties to even. Carried in 128-bit integers,
// so the result is exact to the unit whenever it exists.

// A decimal number coefficient * 10^exponent, read from the %.15g text of a double.
struct Dec15 {
  bool negative = false;
  unsigned __int128 coefficient = 0;  // < 10^15
  int exponent = 0;
};

// 10^n into `out`; false when it leaves 128 bits.
bool Pow10(int n, unsigned __int128& out);

// The double as its %.15g text, split up. Nothing for infinities and NaN.
std::optional<Dec15> ToDec15(double v);

// round_half_even(a * mul / b) for doubles a, b taken at 15 significant digits and a positive whole `mul`.
// Nothing when b is 0, an input is not finite, or an intermediate or the result leaves the 128-bit range.
std::optional<__int128> RatioHalfEven(double a, unsigned __int128 mul, double b);

// Decimal text of a 128-bit integer.
std::string Int128Text(__int128 v);

// numerator · 10^exp10 / 2^bits written out exactly, every digit (a division by a power of two always ends), without
// leading or trailing zeros: ExactText(5, 2, 1) is "12.5". `bits` below 127.
std::string ExactText(unsigned __int128 numerator, int bits, int exp10);
