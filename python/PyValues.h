#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <string>

#include "chip/NumberReader.h"

// Python values in and out of the module. Every number goes to the chip layer's reader (chip/NumberReader.h), the one
// the command-line tool and the instrument server use, as the exact decimal it is; what comes back exact comes back
// as fractions.Fraction. Every value of the wrong type or size is refused with OpError(BadValue) naming it (cut with
// Shown) and what was expected, so that no conversion error of pybind11 reaches a script.

// The unit a text is in when it names none: MHz for frequencies (the tool's unit), degrees, µs (the ramp window's
// unit), as a power of ten of the quantity's base unit.
int TextUnitExp(Quantity q);

// `value` as text for the reader. A number (int, float, decimal.Decimal, fractions.Fraction, numpy's scalars, or
// anything float() takes) is in the base unit (Hz, degrees, seconds) and comes as its exact decimal with that unit: a
// float at its 15 significant digits as every double enters the word conversions, a Fraction without a finite decimal
// at 40 significant digits. A str is handed on as it is. Throws OpError(BadValue) naming `what` for a number that is
// not finite or a value that is no number at all.
std::string ReaderText(const pybind11::handle& value, Quantity q, const std::string& what);

// A Python number as its exact decimal text, as ReaderText makes it but without a unit; a str is handed on as it is.
std::string NumberText(const pybind11::handle& value, const std::string& what);

// `value` read: ReaderText, then the reader, in the module's text unit of the quantity (TextUnitExp: MHz, degrees,
// µs).
QuantityText ReadValue(const pybind11::handle& value, Quantity q, const std::string& what);

// A clock given in Hz (or as text in MHz or with a unit), in MHz as the chip layer takes clocks.
double ClockMHz(const pybind11::handle& hz, const std::string& what);

// A whole number given as an int or anything with __index__ (numpy's integers), within [min, max]. Throws
// OpError(BadValue) naming `what`, the value and the range: NotWhole for another number (3.0, a Fraction),
// NotANumber for what is no number (None, a str), OutOfRange outside the range. bool is no whole number here.
int64_t WholeValue(const pybind11::handle& value, int64_t min, int64_t max, const std::string& what);

// A yes/no option: True or False (numpy's bool too, and the ints 0 and 1). Throws OpError(BadValue) naming `what`.
bool FlagValue(const pybind11::handle& value, const std::string& what);

// A file path: str, bytes or os.PathLike, as text. Throws OpError(BadValue) naming `what` for anything else.
std::string PathValue(const pybind11::handle& value, const std::string& what);

// The exact decimal text `text` times 10^exp10 as a fractions.Fraction.
pybind11::object FractionOf(const std::string& text, int exp10 = 0);
// A clock in MHz (at its 15 significant digits, as the word conversions take it) as a Fraction in Hz.
pybind11::object ClockHz(double mhz);

// Whether `value` is a numpy array. Imports nothing: an array can only come from a script that imported numpy.
bool IsArray(const pybind11::handle& value);
// `each` applied to every element of `array`, into a new numpy array of the same shape and numpy dtype `dtype`.
pybind11::object MapArray(const pybind11::handle& array, const char* dtype,
                          const std::function<pybind11::object(const pybind11::handle&)>& each);
