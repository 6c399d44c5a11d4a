#include "python/PyValues.h"

#include <Python.h>

#include <cstdio>

#include "chip/NumberText.h"
#include "chip/OpError.h"

namespace py = pybind11;

namespace {

py::object Attr(const char* module, const char* name) { return py::module_::import(module).attr(name); }

// How a message shows a value: its repr, cut to a readable length.
std::string ShownValue(const py::handle& value) { return Shown(py::str(py::repr(value))); }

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
    d = RationalDecimal(value);  // Fraction, and numpy's integers
  } else {
    try {
      const double x = Attr("builtins", "float")(value).cast<double>();
      char text[40];
      std::snprintf(text, sizeof text, "%.15g", x);
      d = Decimal(text);
    } catch (const py::error_already_set&) {
    }
  }
  if (!d) throw BadValueError(ValueFault::NotANumber, what + " " + ShownValue(value) + " is not a number");
  if (!d.attr("is_finite")().cast<bool>())
    throw BadValueError(ValueFault::NotANumber, what + " " + ShownValue(value) + " is not finite");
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

std::string RangeText(int64_t min, int64_t max) { return std::to_string(min) + " to " + std::to_string(max); }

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

double ClockMHz(const py::handle& hz, const std::string& what) {
  return ReadValue(hz, Quantity::Frequency, what).value.ToDouble();
}

int64_t WholeValue(const py::handle& value, int64_t min, int64_t max, const std::string& what) {
  const std::string range = RangeText(min, max);
  if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr())) {
    const bool number = py::isinstance(value, Attr("numbers", "Number")) && !py::isinstance<py::bool_>(value);
    throw BadValueError(number ? ValueFault::NotWhole : ValueFault::NotANumber,
                        what + " " + ShownValue(value) + " is not a whole number (" + range + ")");
  }
  const auto whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!whole) throw py::error_already_set();
  if (whole < py::int_(min) || whole > py::int_(max))
    throw BadValueError(ValueFault::OutOfRange,
                        what + " " + Shown(py::str(py::object(whole))) + " is out of range: " + range);
  return whole.cast<int64_t>();
}

bool FlagValue(const py::handle& value, const std::string& what) {
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  const py::handle type = py::type::handle_of(value);
  const std::string module = py::str(type.attr("__module__")), name = py::str(type.attr("__name__"));
  if (module == "numpy" && (name == "bool_" || name == "bool")) return PyObject_IsTrue(value.ptr()) == 1;
  if (PyIndex_Check(value.ptr()) && (value.equal(py::int_(0)) || value.equal(py::int_(1))))
    return value.equal(py::int_(1));
  throw BadValueError(ValueFault::OutOfRange, what + " " + ShownValue(value) + " is not True or False");
}

std::string PathValue(const py::handle& value, const std::string& what) {
  if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
      py::isinstance(value, Attr("os", "PathLike")))
    return py::str(Attr("os", "fsdecode")(value));
  throw BadValueError(ValueFault::NotANumber, what + " " + ShownValue(value) + " is not a file path");
}

py::object FractionOf(const std::string& text, int exp10) {
  const py::object f = Attr("fractions", "Fraction")(text);
  const py::int_ ten(10);
  return exp10 >= 0 ? f * ten.attr("__pow__")(exp10) : f / ten.attr("__pow__")(-exp10);
}

py::object ClockHz(double mhz) { return FractionOf(Text15(mhz), 6); }

bool IsArray(const py::handle& value) {
  if (py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value) || py::isinstance<py::str>(value))
    return false;
  PyObject* numpy = PyDict_GetItemString(PyImport_GetModuleDict(), "numpy");  // borrowed
  if (numpy == nullptr) return false;
  const py::object ndarray = py::reinterpret_borrow<py::object>(numpy).attr("ndarray");
  return py::isinstance(value, ndarray);
}

py::object MapArray(const py::handle& array, const char* dtype,
                    const std::function<py::object(const py::handle&)>& each) {
  const py::object numpy = py::module_::import("numpy");
  const py::object out = numpy.attr("empty")(array.attr("shape"), py::arg("dtype") = dtype);
  const py::object in = array.attr("flat"), to = out.attr("flat");
  const auto size = array.attr("size").cast<py::ssize_t>();
  for (py::ssize_t i = 0; i < size; ++i) {
    try {
      to[py::int_(i)] = each(in[py::int_(i)]);
    } catch (const OpError& e) {
      // Which element: the value alone may be one of many alike.
      throw OpError(e.Kind(), std::string(e.what()) + " (element " + std::to_string(i) + " of the array)", e.Detail());
    }
  }
  return out;
}
