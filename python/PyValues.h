#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "chip/NumberReader.h"

// Python numbers in and out of the module. Every value goes to the chip layer's reader (chip/NumberReader.h), the one
// the command-line tool and the instrument server use, as the exact decimal it is; what comes back exact comes back
// as fractions.Fraction.

// The unit a text is in when it names none: MHz for frequencies (the tool's unit), degrees, µs (the ramp window's
// unit), as a power of ten of the quantity's base unit.
int TextUnitExp(Quantity q);

// `value` as text for the reader. A number (int, float, decimal.Decimal, fractions.Fraction, or anything float()
// takes) is in the base unit (Hz, degrees, seconds) and comes as its exact decimal with that unit: a float at its 15
// significant digits as every double enters the word conversions, a Fraction without a finite decimal at 40
// significant digits. A str is handed on as it is. Throws OpError(BadValue) naming `what` for a number that is not
// finite or a value that is no number at all.
std::string ReaderText(const pybind11::handle& value, Quantity q, const std::string& what);

// A Python number as its exact decimal text, as ReaderText makes it but without a unit; a str is handed on as it is.
std::string NumberText(const pybind11::handle& value, const std::string& what);

// `value` read: ReaderText, then the reader, in the module's text unit of the quantity (TextUnitExp: MHz, degrees,
// µs).
QuantityText ReadValue(const pybind11::handle& value, Quantity q, const std::string& what);

// The exact decimal text `text` times 10^exp10 as a fractions.Fraction.
pybind11::object FractionOf(const std::string& text, int exp10 = 0);
