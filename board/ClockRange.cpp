#include "board/ClockRange.h"

#include <cmath>
#include <cstdio>

std::string ExternalClockRangeText() { return "0.000001 to 250 MHz"; }

std::optional<std::string> ExternalClockProblem(double mhz, const std::string& what) {
  if (mhz >= kMinExternalClockMHz && mhz <= kMaxExternalClockMHz) return std::nullopt;
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", mhz);
  return what + " " + text + " MHz is out of range: " + ExternalClockRangeText();
}
