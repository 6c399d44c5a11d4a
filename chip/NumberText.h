#pragma once

#include <functional>
#include <string>

// Numbers as the user sees and types them: the locale's decimal separator, fixed-decimal display and the test
// "is this text a number".

// The user locale's decimal separator ("." or ","), asked at each call. The GUI installs the locale query
// (SetDecimalSepSource); until then, and wherever no locale is asked (the command-line tool, core tests), it is ".".
std::string GetDecimalSep();
// Its character code.
int GetDecimalSepCode();
// Installs the query; an empty function restores the default. Returns the previous one.
std::function<std::string()> SetDecimalSepSource(std::function<std::string()> source);

// `value` at its 15 significant digits, as the word conversions take a double, without trailing zeros and with "."
// ("250", "0.3", "1e-40"): how the command-line tool and messages write a clock.
std::string Text15(double value);

// `value` with exactly `decimals` decimals (0..60) and the locale separator, rounded half away from zero on the
// value's 15-significant-digit text (so 2.8125 -> "2.813" with 3 decimals). No separator when decimals is 0.
std::string FormatFixed(double value, int decimals);
// `value` formatted with a mask of the form "0.000" (decimals = characters after the "."; "0" or "0." none).
std::string FormatMask(double value, const std::string& mask);
// Number of decimals of such a mask.
int MaskDecimals(const std::string& mask);

// Reads `text` as a number: optional blanks, optional sign, digits with at most one locale decimal separator, an
// optional exponent ("E"/"e", optional sign, digits), optional blanks. At least one digit before the exponent.
// False (value untouched) for anything else, the empty text included.
bool ParseNumber(const std::string& text, double& value);
