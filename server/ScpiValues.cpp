#include "server/ScpiValues.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "chip/OpError.h"
#include "server/ScpiChip.h"
#include "server/ScpiErrors.h"

namespace scpi {

namespace {

// The chip layer's name of a quantity the server reads in its base unit.
::Quantity ChipQuantity(Quantity q) {
  switch (q) {
    case Quantity::Angle:
      return ::Quantity::Phase;
    case Quantity::Time:
      return ::Quantity::Interval;
    case Quantity::Current:
      return ::Quantity::Current;
    case Quantity::Frequency:
    case Quantity::Count:
      break;
  }
  return ::Quantity::Frequency;
}

const char* UnitName(Quantity q) {
  switch (q) {
    case Quantity::Frequency:
      return " Hz";
    case Quantity::Angle:
      return " deg";
    case Quantity::Time:
      return " s";
    case Quantity::Current:
      return " A";
    case Quantity::Count:
      break;
  }
  return "";
}

[[noreturn]] void Throw(int code, std::string detail = {}) { throw ExecError{code, std::move(detail)}; }

// A number beyond the doubles lies beyond every range a setting has: its exponent is too large.
double Finite(std::optional<double> v) {
  if (!v) Throw(kExponentTooLarge, "the number is beyond every range");
  return *v;
}

// A measured number is read, with its unit, by the chip layer's reader, as every front end reads numbers.
double Scaled(const Param& p, Quantity q) {
  if (q != Quantity::Count) return ExactValue(p, ChipQuantity(q), 0).ToDouble();
  if (!p.unit.empty()) Throw(kSuffixNotAllowed);
  return Finite(DecimalValue(p));
}

}  // namespace

bool IsForm(const std::string& text, const char* form) {
  std::string longForm, shortForm;
  for (const char* c = form; *c; ++c) {
    longForm += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (!std::islower(static_cast<unsigned char>(*c))) shortForm += *c;
  }
  return text == longForm || text == shortForm;
}

std::string Limit(const Param& p) {
  if (p.kind != ParamKind::Character) return {};
  if (IsForm(p.text, "MINimum")) return "MIN";
  if (IsForm(p.text, "MAXimum")) return "MAX";
  if (IsForm(p.text, "DEFault")) return "DEF";
  return {};
}

double Numeric(const Param& p, Quantity q, const Range& range) {
  double v = 0;
  switch (p.kind) {
    case ParamKind::String:
      Throw(kDataTypeError, "a number is expected");
    case ParamKind::Character: {
      const std::string limit = Limit(p);
      if (limit.empty()) Throw(kInvalidCharacterData, p.text + ": a number, MIN, MAX or DEF");
      return limit == "MIN" ? range.min : limit == "MAX" ? range.max : range.def;
    }
    case ParamKind::NonDecimal:
      v = static_cast<double>(p.whole);
      break;
    case ParamKind::Decimal:
      v = Scaled(p, q);
      break;
  }
  if (!(v >= range.min && v <= range.max))
    Throw(kDataOutOfRange, "range " + ShortText(range.min) + " to " + ShortText(range.max) + UnitName(q));
  return v;
}

ExactNumber ExactValue(const Param& p, ::Quantity q, int unitExp) {
  if (p.kind == ParamKind::NonDecimal) return ParseExact(std::to_string(p.whole))->Shifted(-unitExp);
  if (p.kind != ParamKind::Decimal) Throw(kDataTypeError, "a number is expected");
  if (q == ::Quantity::Phase && p.unit == "RAD") return *ExactOf(Finite(DecimalValue(p)) * 180.0 / std::numbers::pi);
  ExactNumber v;
  try {
    // A number without a unit is in the base unit (Hz, degrees, seconds), as the instrument standard has it.
    v = ReadQuantity(p.text + p.unit, q, 0, "value").value;
  } catch (const OpError& e) {
    Throw(e.Detail().value == ValueFault::UnknownUnit ? kInvalidSuffix : kDataTypeError, p.unit);
  }
  if (BeyondEveryRange(v)) Throw(kExponentTooLarge, "the number is beyond every range");
  return v.Shifted(-unitExp);
}

long long Whole(const Param& p, long long min, long long max, long long def) {
  if (p.kind == ParamKind::NonDecimal) {
    if (p.whole > static_cast<uint64_t>(max) || static_cast<long long>(p.whole) < min)
      Throw(kDataOutOfRange, "range " + std::to_string(min) + " to " + std::to_string(max));
    return static_cast<long long>(p.whole);
  }
  const double v =
      Numeric(p, Quantity::Count, {static_cast<double>(min), static_cast<double>(max), static_cast<double>(def)});
  // IEEE 488.2: a decimal number for a whole-number setting is rounded.
  return std::llround(v);
}

bool Boolean(const Param& p) {
  if (p.kind == ParamKind::Character) {
    if (p.text == "ON") return true;
    if (p.text == "OFF") return false;
    Throw(kInvalidCharacterData, p.text + ": ON, OFF or a number");
  }
  // A number is rounded to a whole one: 0 is OFF, anything else ON (so 0.4 is OFF, 0.6 and 2 are ON).
  if (p.kind == ParamKind::NonDecimal) return p.whole != 0;
  if (p.kind == ParamKind::Decimal) {
    if (!p.unit.empty()) Throw(kSuffixNotAllowed);
    const auto v = DecimalValue(p);
    return !v || std::fabs(*v) >= 0.5;
  }
  Throw(kDataTypeError, "ON or OFF");
}

size_t Choice(const Param& p, const std::vector<const char*>& forms) {
  if (p.kind != ParamKind::Character) Throw(kDataTypeError);
  for (size_t i = 0; i < forms.size(); ++i)
    if (IsForm(p.text, forms[i])) return i;
  std::string known;
  for (const char* f : forms) known += (known.empty() ? "" : ", ") + std::string(f);
  Throw(kInvalidCharacterData, p.text + ": " + known);
}

std::string Name(const Param& p) {
  if (p.kind == ParamKind::Character || p.kind == ParamKind::String) return p.text;
  Throw(kDataTypeError, "a name is expected");
}

std::string ShiftPoint(const std::string& decimal, int places) {
  std::string digits = decimal;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  size_t point = digits.find('.');
  if (point == std::string::npos)
    point = digits.size();
  else
    digits.erase(point, 1);
  long at = static_cast<long>(point) + places;
  if (at <= 0) {
    digits.insert(0, static_cast<size_t>(1 - at), '0');
    at = 1;
  }
  if (at > static_cast<long>(digits.size())) digits.append(static_cast<size_t>(at) - digits.size(), '0');
  std::string whole = digits.substr(0, static_cast<size_t>(at));
  std::string fraction = digits.substr(static_cast<size_t>(at));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  const std::string out = fraction.empty() ? whole : whole + "." + fraction;
  return negative && out != "0" ? "-" + out : out;
}

std::string ShortText(double v) {
  // Plain decimals where they stay short (250000000, 0.000004), the exponent form otherwise.
  char buf[400];
  const auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (fixed.ec == std::errc() && fixed.ptr - buf <= 24) return std::string(buf, fixed.ptr);
  const auto shortest = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, shortest.ptr);
}

void ExpectCount(const std::vector<Param>& params, size_t min, size_t max) {
  if (params.size() < min) Throw(kMissingParameter);
  if (params.size() > max) Throw(kParameterNotAllowed);
}

}  // namespace scpi
