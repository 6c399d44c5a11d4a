#pragma once

#include <pybind11/pybind11.h>

#include <string>

// Python numbers in and out of the module. The tool's parsers read decimal text digit for digit, so a value goes to
// them as the exact decimal it is; what comes back exact comes back as fractions.Fraction.

enum class Quantity {
  Frequency,  // Hz; text in MHz (the tool's unit) or with a unit: "Hz", "kHz", "MHz", "GHz"
  Phase,      // degrees; text in degrees, or with "deg" / "°"
  Interval,   // seconds; text in µs (the ramp window's unit) or with a unit: "s", "ms", "us", "µs", "ns"
};

// `value` as decimal text in the tool's unit of `q` (MHz, degrees, µs). A number (int, float, decimal.Decimal,
// fractions.Fraction, or anything float() takes) is in the base unit: its exact decimal, a float at its 15
// significant digits as every double enters the word conversions, a Fraction without a finite decimal at 40
// significant digits. A text is in the tool's unit unless it names one. Throws CtlError(kExitBadValue) naming
// `what` for a number that is not finite or a value that is no number at all; a text that is not understood is
// handed on unchanged, so that the tool's parser refuses it in its own words.
std::string ToolText(const pybind11::handle& value, Quantity q, const std::string& what);

// The exact decimal text `text` times 10^exp10 as a fractions.Fraction.
pybind11::object FractionOf(const std::string& text, int exp10 = 0);
