#pragma once

#include <optional>
#include <string>

// The external reference clocks the program takes (MHz). The top is the Options window's; the bottom, 1 Hz, lies far
// below any real oscillator and keeps every word conversion (frequency, interval, ramp, modulus) within the range
// of its numbers: a clock of 1e-40 MHz would make them divide by a clock that rounds to 0.
inline constexpr double kMinExternalClockMHz = 0.000001;
inline constexpr double kMaxExternalClockMHz = 250;

// The range as messages name it: "0.000001 to 250 MHz".
std::string ExternalClockRangeText();

// Nothing when `mhz` is an external clock the program takes; otherwise the message for the user, naming `what` and
// the range: "external clock 1e-40 MHz is out of range: 0.000001 to 250 MHz".
std::optional<std::string> ExternalClockProblem(double mhz, const std::string& what = "external clock");
