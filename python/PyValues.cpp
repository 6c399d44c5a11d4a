#include "python/PyValues.h"

#include <cstdio>

#include "chip/OpError.h"

namespace py = pybind11;

namespace {

py::object Attr(const char* module, const char* name) { return py::module_::import(module).attr(name); }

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
  const std::string shown = Shown(py::str(py::repr(value)));
  if (!d) throw BadValueError(ValueFault::NotANumber, what + " " + shown + " is not a number");
  if (!d.attr("is_finite")().cast<bool>())
    throw BadValueError(ValueFault::NotANumber, what + " " + shown + " is not finite");
  return d;
}

const char* BaseUnit(Quantity q) {
  switch (q) {
    case Quantity::Frequency:
      return " Hz";
    case Quantity::Phase:
      return " deg";
    case Quantity::Interval:
      return " s";
    case Quantity::Current:
      break;
  }
  return " A";
}

}  // namespace

int TextUnitExp(Quantity q) {
  switch (q) {
    case Quantity::Frequency:
      return 6;
    case Quantity::Interval:
      return -6;
    case Quantity::Phase:
    case Quantity::Current:
      break;
  }
  return 0;
}

std::string NumberText(const py::handle& value, const std::string& what) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // str() of a Decimal keeps every digit and writes a large exponent as one ("1E+400"), which the reader takes.
  return py::str(NumberDecimal(value, what)).cast<std::string>();
}

std::string ReaderText(const py::handle& value, Quantity q, const std::string& what) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  return NumberText(value, what) + BaseUnit(q);
}

QuantityText ReadValue(const py::handle& value, Quantity q, const std::string& what) {
  return ReadQuantity(ReaderText(value, q, what), q, TextUnitExp(q), what);
}

py::object FractionOf(const std::string& text, int exp10) {
  const py::object f = Attr("fractions", "Fraction")(text);
  const py::int_ ten(10);
  return exp10 >= 0 ? f * ten.attr("__pow__")(exp10) : f / ten.attr("__pow__")(-exp10);
}
