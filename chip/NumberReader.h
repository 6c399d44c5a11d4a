#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as scripts give them — the command-line tool's arguments, the instrument server's parameters, the Python
// module's values — read digit for digit as the exact decimals they are, never through a double. The windows keep
// their own fields' rules.

// An exact decimal number: (negative ? -1 : 1) × digits × 10^exponent.
struct ExactNumber {
  bool negative = false;
  std::string digits;    // the significant digits, without leading or trailing zeros; empty for zero
  int64_t exponent = 0;  // 0 for zero

  bool IsZero() const { return digits.empty(); }
  // The number × 10^places.
  ExactNumber Shifted(int64_t places) const;
  // The nearest double: ±infinity above the double range, 0 below it.
  double ToDouble() const;
  // Plain decimal text with every digit ("-0.000125", "250000000"); numbers beyond 10^±400 in the exponent form
  // ("1e-500"), which no range of the chip reaches.
  std::string Text() const;
  // The position of the first digit: the number lies in [10^(m-1), 10^m) for m = Magnitude() (0 for zero).
  int64_t Magnitude() const { return IsZero() ? 0 : static_cast<int64_t>(digits.size()) + exponent; }
};

// -1, 0 or 1 as `a` is below, equal to or above `b`.
int Compare(const ExactNumber& a, const ExactNumber& b);

// The decimal a double stands for in every word conversion: its 15-significant-digit text. Nothing for infinities
// and NaN.
std::optional<ExactNumber> ExactOf(double v);

// Plain number text: an optional sign, digits with at most one "." and at least one digit, an optional exponent
// ("e" or "E", an optional sign, digits). No blanks, no unit. Nothing for anything else. An exponent of any length
// is read: a zero stays zero whatever its exponent, and exponents beyond ±10^15 are held at that bound (far beyond
// any range, far below any step of a word).
std::optional<ExactNumber> ParseExact(std::string_view text);

// What a number measures, and so the units it takes.
enum class Quantity {
  Frequency,  // Hz, kHz, MHz, GHz (and "MAHZ", the instrument standard's spelling of MHz)
  Phase,      // deg, °
  Interval,   // s, ms, us, µs, ns, ps
  Current,    // A, mA, uA, µA
};

// A number read with its unit, in the unit asked for.
struct QuantityText {
  ExactNumber value;  // in the unit asked for
  std::string shown;  // the text as the user gave it, for messages ("100 kHz", "100 MHz" when no unit was given)
};

// Reads a number as a user types it: blanks, a plain number (ParseExact), blanks, an optional unit of the quantity in
// any case, blanks. `unitExp` is the unit of the result and of a number given without a unit, as a power of ten of
// the quantity's base unit (Hz, degrees, seconds, amperes): 6 for MHz, -6 for µs. Throws OpError(BadValue) naming
// `what`: ValueFault::NotANumber for a text that is no number ("frequency \"abc\" is not a number"), UnknownUnit for
// a unit the quantity does not take (the message names those it takes).
QuantityText ReadQuantity(std::string_view text, Quantity q, int unitExp, const std::string& what);

// The unit a result of ReadQuantity is in, as messages name it ("MHz", "degrees", "µs").
std::string UnitName(Quantity q, int unitExp);

// Whether the number lies beyond every range a value of the chip can have (its magnitude beyond 10^308, where a
// double ends): such a value is ValueFault::TooLarge rather than out of range.
bool BeyondEveryRange(const ExactNumber& v);

// A plain number without a unit (ParseExact) as the nearest double. Throws OpError(BadValue) naming `what`:
// NotANumber, or TooLarge beyond the range of a double.
double ReadPlainNumber(std::string_view text, const std::string& what);
// A whole number in decimal digits within [min, max]. Throws OpError(BadValue) naming `what` and the range.
int ReadWhole(std::string_view text, int min, int max, const std::string& what);
