#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "regmap/ErrRecord.h"

// Raised by Decimal: number 6 (overflow: a result beyond +-(2^96 - 1)), 11 (division by zero) or 13 (a text that
// is not a number given to Parse). Source "Decimal".
class DecimalError : public ErrRecord {
 public:
  using ErrRecord::ErrRecord;
};

// An exact decimal number of the classic business kind: a 96-bit unsigned coefficient, a sign and a decimal scale
// 0..28, value = +-coefficient / 10^scale. Whole numbers up to 2^96 - 1 = 79228162514264337593543950335 are exact.
//
// Every arithmetic result is rounded once, half to even, to the largest scale <= 28 whose coefficient fits 96 bits;
// exact results keep the natural scale (1.50 + 1 = 2.50, 1.00 / 2 = 0.50). A result that does not fit even at scale
// 0 raises DecimalError 6 instead of wrapping.
//
// Text is plain decimal (no exponent) with the scale kept: "2.50", "-0.001", "79228162514264337593543950335".
class Decimal {
 public:
  enum class Rounding { HalfEven, HalfAwayFromZero, TowardZero };

  Decimal() = default;  // 0
  template <std::integral T>
  requires(!std::same_as<T, bool>)
      Decimal(T v) {  // NOLINT(google-explicit-constructor): whole numbers mix freely with decimals
    if constexpr (std::signed_integral<T>) {
      const long long s = v;
      negative_ = s < 0;
      coef_ = negative_ ? static_cast<unsigned __int128>(-(s + 1)) + 1 : static_cast<unsigned __int128>(s);
    } else {
      coef_ = static_cast<unsigned long long>(v);
    }
  }

  // A double enters through its 15-significant-digit text (as printf "%.15g" writes it), so 0.1 is exactly 0.1.
  // Raises DecimalError 6 for infinities, NaN and values beyond the range.
  static Decimal FromDouble(double v);
  // Plain decimal text: optional blanks, an optional sign, digits with an optional point (a leading or trailing
  // digit may be left out: ".5", "5."), an optional exponent "E+nn"/"e-nn", optional blanks. Always a point.
  // TryParse returns nothing for other text; Parse raises DecimalError 13 for it. Both raise 6 when out of range;
  // more than 28 decimals are rounded half to even like any result.
  static std::optional<Decimal> TryParse(std::string_view text);
  static Decimal Parse(std::string_view text);
  // Whether the text has the form TryParse reads, whatever its size ("1" followed by 200 zeros is numeric).
  static bool IsNumericText(std::string_view text);
  // 2^n for n = 0..95; DecimalError 6 beyond.
  static Decimal Pow2(int n);
  // base^exp by repeated exact multiplication; exp <= 0 gives 1.
  static Decimal Power(const Decimal& base, int exp);

  std::string ToString() const;
  // Text with exactly `decimals` (0..28) digits after the point, rounded as asked: ToFixed(9) of
  // 99.99999997671693563461303710937 is "99.999999977".
  std::string ToFixed(int decimals, Rounding mode = Rounding::HalfEven) const;
  double ToDouble() const;
  // Rounded half to even to a whole number; DecimalError 6 when that is outside the target type.
  int64_t ToInt64() const;
  uint64_t ToUInt64() const;

  int Scale() const { return scale_; }
  bool IsZero() const { return coef_ == 0; }
  bool IsNegative() const { return negative_; }
  bool IsInteger() const;
  int Sign() const { return coef_ == 0 ? 0 : (negative_ ? -1 : 1); }

  // To `scale` decimals (0..28; a value with fewer decimals is returned unchanged).
  Decimal Round(int scale, Rounding mode) const;
  Decimal RoundHalfEven(int scale = 0) const { return Round(scale, Rounding::HalfEven); }
  // The whole part, toward zero: Trunc(-3.5) = -3.
  Decimal Trunc() const { return Round(0, Rounding::TowardZero); }
  Decimal Abs() const;
  // a - b * trunc(a / b), the sign following a: Mod(-7, 2) = -1. DecimalError 11 when b is 0.
  static Decimal Mod(const Decimal& a, const Decimal& b);
  // trunc(a / b) computed exactly: (a / b).Trunc() would round the quotient to 28-29 digits first, so
  // (2^96 - 1) / 2 would come out as 2^95 instead of 2^95 - 1. DecimalError 11 when b is 0.
  static Decimal IntDiv(const Decimal& a, const Decimal& b);

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  // DecimalError 11 when b is 0.
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  friend Decimal operator%(const Decimal& a, const Decimal& b) { return Mod(a, b); }
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
  Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
  Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

  // Compare values, not representations: 1.0 == 1.00.
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

 private:
  enum class Op { Add, Sub, Mul, Div, IntDiv, Mod };
  static Decimal Compute(Op op, const Decimal& a, const Decimal& b);
  static Decimal FromWide(unsigned __int128 coef, int exponent, bool negative, bool inexact);

  unsigned __int128 coef_ = 0;  // < 2^96
  int scale_ = 0;               // 0..28
  bool negative_ = false;       // never set for zero
};

std::ostream& operator<<(std::ostream& os, const Decimal& d);
