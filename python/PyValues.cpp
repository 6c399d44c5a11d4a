#include "python/PyValues.h"

#include <map>

#include "tools/CtlErrors.h"

namespace py = pybind11;

namespace {

py::object Attr(const char* module, const char* name) { return py::module_::import(module).attr(name); }

// Powers of ten from the unit a text names to the tool's unit; nothing for a unit the quantity does not know.
std::optional<int> UnitShift(Quantity q, const std::string& unit) {
  static const std::map<std::string, int> frequency{{"", 0}, {"hz", -6}, {"khz", -3}, {"mhz", 0}, {"ghz", 3}};
  static const std::map<std::string, int> phase{{"", 0}, {"deg", 0}, {"°", 0}};
  static const std::map<std::string, int> interval{{"", 0}, {"s", 6}, {"ms", 3}, {"us", 0}, {"µs", 0}, {"ns", -3}};
  const auto& table = q == Quantity::Frequency ? frequency : q == Quantity::Phase ? phase : interval;
  const std::string lower = py::str(py::str(unit).attr("lower")());
  const auto it = table.find(lower);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// `d` (a finite decimal.Decimal) times 10^shift as plain decimal text, every digit kept.
std::string ShiftedText(const py::object& d, int shift) {
  const py::tuple t = d.attr("as_tuple")();
  const py::object shifted = Attr("decimal", "Decimal")(py::make_tuple(t[0], t[1], t[2].cast<long>() + shift));
  return py::str(Attr("builtins", "format")(shifted, "f"));
}

// A fractions.Fraction (or other rational) as a Decimal: exact when its decimal ends, else 40 significant digits.
py::object RationalDecimal(const py::handle& value) {
  const py::int_ num = value.attr("numerator"), den = value.attr("denominator");
  py::object rest = den;
  int twos = 0, fives = 0;
  const py::int_ zero(0), two(2), five(5);
  while (rest.attr("__mod__")(two).equal(zero)) rest = rest.attr("__floordiv__")(two), ++twos;
  while (rest.attr("__mod__")(five).equal(zero)) rest = rest.attr("__floordiv__")(five), ++fives;
  const py::object Decimal = Attr("decimal", "Decimal");
  if (rest.equal(py::int_(1))) {
    const int digits = std::max(twos, fives);
    const py::object scaled = num * py::int_(10).attr("__pow__")(digits).attr("__floordiv__")(den);
    const py::tuple t = Decimal(scaled).attr("as_tuple")();
    return Decimal(py::make_tuple(t[0], t[1], t[2].cast<long>() - digits));
  }
  const py::object context = Attr("decimal", "Context")(py::arg("prec") = 40);
  return context.attr("divide")(Decimal(num), Decimal(den));
}

py::object NumberDecimal(const py::handle& value, const std::string& what) {
  const py::object Decimal = Attr("decimal", "Decimal");
  py::object d;
  if (py::isinstance<py::bool_>(value)) {
    // True is an int to Python, never a frequency.
  } else if (py::isinstance(value, Decimal)) {
    d = py::reinterpret_borrow<py::object>(value);
  } else if (py::isinstance<py::int_>(value)) {
    d = Decimal(value);
  } else if (py::isinstance(value, Attr("numbers", "Rational"))) {
    d = RationalDecimal(value);
  } else {
    try {
      const double x = Attr("builtins", "float")(value).cast<double>();
      char text[40];
      std::snprintf(text, sizeof text, "%.15g", x);
      d = Decimal(text);
    } catch (const py::error_already_set&) {
    }
  }
  const std::string shown = py::str(py::repr(value));
  if (!d) throw CtlError(kExitBadValue, what + " " + shown + " is not a number");
  if (!d.attr("is_finite")().cast<bool>()) throw CtlError(kExitBadValue, what + " " + shown + " is not finite");
  return d;
}

}  // namespace

std::string ToolText(const py::handle& value, Quantity q, const std::string& what) {
  static const int kBaseToTool[] = {-6, 0, 6};  // Hz -> MHz, degrees, s -> µs
  if (!py::isinstance<py::str>(value)) return ShiftedText(NumberDecimal(value, what), kBaseToTool[static_cast<int>(q)]);
  const std::string text = value.cast<std::string>();
  const py::object match =
      Attr("re", "fullmatch")(R"(\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(\S*)\s*)", text);
  if (match.is_none()) return text;
  const std::string number = py::str(match.attr("group")(1)), unit = py::str(match.attr("group")(2));
  const auto shift = UnitShift(q, unit);
  if (!shift) throw CtlError(kExitBadValue, what + " \"" + text + "\": unknown unit \"" + unit + "\"");
  if (unit.empty()) return number;
  return ShiftedText(Attr("decimal", "Decimal")(number), *shift);
}

py::object FractionOf(const std::string& text, int exp10) {
  const py::object f = Attr("fractions", "Fraction")(text);
  const py::int_ ten(10);
  return exp10 >= 0 ? f * ten.attr("__pow__")(exp10) : f / ten.attr("__pow__")(-exp10);
}
