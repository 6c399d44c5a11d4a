#include "chip/NumberReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "chip/OpError.h"

namespace {

// Exponents are held within this bound: beyond it every number is out of every range or below every step.
constexpr int64_t kExponentBound = 1'000'000'000'000'000;
// Beyond this magnitude Text() writes the exponent form: no value of the chip comes near it.
constexpr int64_t kPlainTextMagnitude = 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The exponent digits, held at the bound.
int64_t ExponentValue(std::string_view digits) {
  int64_t e = 0;
  for (const char c : digits) {
    e = e * 10 + (c - '0');
    if (e > kExponentBound) return kExponentBound;
  }
  return e;
}

// The length of the longest prefix of `s` that can be a plain number: sign, digits and point, and an exponent only
// when digits follow its letter (so "5e" is 5 with a unit "e", which no quantity takes).
size_t NumberPrefix(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

struct UnitScale {
  const char* unit;  // lower case
  int exp;           // power of ten of the quantity's base unit
};

const std::vector<UnitScale>& Units(Quantity q) {
  static const std::vector<UnitScale> frequency{{"hz", 0}, {"khz", 3}, {"mhz", 6}, {"mahz", 6}, {"ghz", 9}};
  static const std::vector<UnitScale> phase{{"deg", 0}, {"°", 0}};
  static const std::vector<UnitScale> interval{{"s", 0},        {"ms", -3}, {"us", -6}, {"µs", -6},
                                               {"\u03bcs", -6}, {"ns", -9}, {"ps", -12}};
  static const std::vector<UnitScale> current{{"a", 0}, {"ma", -3}, {"ua", -6}, {"µa", -6}};
  switch (q) {
    case Quantity::Frequency:
      return frequency;
    case Quantity::Phase:
      return phase;
    case Quantity::Interval:
      return interval;
    case Quantity::Current:
      break;
  }
  return current;
}

const char* UnitList(Quantity q) {
  switch (q) {
    case Quantity::Frequency:
      return "Hz, kHz, MHz or GHz";
    case Quantity::Phase:
      return "deg";
    case Quantity::Interval:
      return "s, ms, us, ns or ps";
    case Quantity::Current:
      break;
  }
  return "A, mA or uA";
}

}  // namespace

ExactNumber ExactNumber::Shifted(int64_t places) const {
  ExactNumber n = *this;
  if (!n.IsZero()) n.exponent = std::clamp(n.exponent + places, -kExponentBound, kExponentBound);
  return n;
}

double ExactNumber::ToDouble() const {
  if (IsZero()) return 0.0;
  const double sign = negative ? -1.0 : 1.0;
  if (Magnitude() > 310) return sign * std::numeric_limits<double>::infinity();
  if (Magnitude() < -330) return 0.0;
  // Forty digits decide every double; the rest only matters at an exact tie between two doubles.
  const std::string text =
      digits.substr(0, 40) + "e" +
      std::to_string(exponent + static_cast<int64_t>(digits.size() - std::min<size_t>(digits.size(), 40)));
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // Just past either end of the double range the text overflows or underflows: infinity or zero, as above.
  if (res.ec == std::errc::result_out_of_range) v = Magnitude() > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return sign * v;
}

std::string ExactNumber::Text() const {
  if (IsZero()) return "0";
  const std::string sign = negative ? "-" : "";
  const int64_t m = Magnitude();
  if (m > kPlainTextMagnitude || m < -kPlainTextMagnitude) {
    const std::string rest = digits.size() > 1 ? "." + digits.substr(1) : "";
    return sign + digits.substr(0, 1) + rest + "e" + std::to_string(m - 1);
  }
  if (exponent >= 0) return sign + digits + std::string(static_cast<size_t>(exponent), '0');
  if (m > 0) {
    const auto whole = static_cast<size_t>(m);
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
  }
  return sign + "0." + std::string(static_cast<size_t>(-m), '0') + digits;
}

int Compare(const ExactNumber& a, const ExactNumber& b) {
  const int signA = a.IsZero() ? 0 : (a.negative ? -1 : 1);
  const int signB = b.IsZero() ? 0 : (b.negative ? -1 : 1);
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  int magnitude = 0;
  if (a.Magnitude() != b.Magnitude()) {
    magnitude = a.Magnitude() < b.Magnitude() ? -1 : 1;
  } else {
    // Same first position: the digit strings compare as written, the shorter one padded with zeros.
    const size_t n = std::min(a.digits.size(), b.digits.size());
    const int common = a.digits.compare(0, n, b.digits, 0, n);
    if (common != 0)
      magnitude = common < 0 ? -1 : 1;
    else if (a.digits.size() != b.digits.size())
      magnitude = a.digits.size() < b.digits.size() ? -1 : 1;  // no trailing zeros: the longer one is larger
  }
  return signA < 0 ? -magnitude : magnitude;
}

std::optional<ExactNumber> ExactOf(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return ParseExact(text);
}

std::optional<ExactNumber> ParseExact(std::string_view text) {
  size_t i = 0;
  ExactNumber n;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.negative = text[i++] == '-';
  std::string all;
  int64_t fraction = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (IsDigit(text[i])) {
      all += text[i];
      if (point) ++fraction;
    } else {
      break;
    }
  }
  if (all.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const std::string_view expDigits = text.substr(i);
    if (expDigits.empty() || !std::all_of(expDigits.begin(), expDigits.end(), IsDigit)) return std::nullopt;
    exponent = ExponentValue(expDigits) * (negativeExponent ? -1 : 1);
  }
  const size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return ExactNumber{};
  const size_t last = all.find_last_not_of('0');
  n.digits = all.substr(first, last - first + 1);
  n.exponent =
      std::clamp(exponent - fraction + static_cast<int64_t>(all.size() - 1 - last), -kExponentBound, kExponentBound);
  return n;
}

std::string UnitName(Quantity q, int unitExp) {
  switch (q) {
    case Quantity::Frequency:
      return unitExp == 0 ? "Hz" : unitExp == 3 ? "kHz" : unitExp == 9 ? "GHz" : "MHz";
    case Quantity::Phase:
      return "degrees";
    case Quantity::Interval:
      return unitExp == 0 ? "s" : unitExp == -3 ? "ms" : unitExp == -9 ? "ns" : "µs";
    case Quantity::Current:
      break;
  }
  return unitExp == 0 ? "A" : unitExp == -3 ? "mA" : "µA";
}

QuantityText ReadQuantity(std::string_view text, Quantity q, int unitExp, const std::string& what) {
  const std::string_view trimmed = Trimmed(text);
  const std::string quoted = what + " \"" + Shown(std::string(trimmed)) + "\"";
  const size_t numberEnd = NumberPrefix(trimmed);
  const auto number = ParseExact(trimmed.substr(0, numberEnd));
  if (!number) throw BadValueError(ValueFault::NotANumber, quoted + " is not a number");
  const std::string typedUnit(Trimmed(trimmed.substr(numberEnd)));
  const std::string unit = Lower(typedUnit);
  if (unit.empty()) return {*number, Shown(std::string(trimmed)) + " " + UnitName(q, unitExp)};
  for (const UnitScale& u : Units(q))
    if (unit == u.unit) return {number->Shifted(u.exp - unitExp), Shown(std::string(trimmed))};
  throw BadValueError(ValueFault::UnknownUnit, quoted + " is not a number with a unit of " + UnitList(q) +
                                                   " (unknown unit \"" + Shown(typedUnit, 12) + "\")");
}

bool BeyondEveryRange(const ExactNumber& v) { return v.Magnitude() > 309; }

double ReadPlainNumber(std::string_view text, const std::string& what) {
  const auto n = ParseExact(text);
  const std::string quoted = what + " \"" + Shown(std::string(text)) + "\"";
  if (!n) throw BadValueError(ValueFault::NotANumber, quoted + " is not a number");
  const double v = n->ToDouble();
  if (!std::isfinite(v)) throw BadValueError(ValueFault::TooLarge, quoted + " is too large");
  return v;
}

int ReadWhole(std::string_view text, int min, int max, const std::string& what) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, v);
  if (text.empty() || res.ec != std::errc() || res.ptr != end || v < min || v > max)
    throw BadValueError(
        res.ec == std::errc() && res.ptr == end && !text.empty() ? ValueFault::OutOfRange : ValueFault::NotWhole,
        what + " \"" + Shown(std::string(text)) + "\" is out of range: " + std::to_string(min) + " to " +
            std::to_string(max));
  return v;
}
