#include "session/StoredSettings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "board/ClockRange.h"
#include "chip/OpError.h"

namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

}  // namespace

std::string GuiSettingsPath() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
    base = config;
  else if (const char* home = std::getenv("HOME"); home && home[0])
    base = std::string(home) + "/.config";
  else
    return {};
  return base + "/Veltrane/QD4107 Evaluation Software.conf";
}

std::optional<double> StoredExternalClock(const std::string& settingsPath) {
  std::ifstream in(settingsPath);
  std::string line;
  bool general = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!line.empty() && line.front() == '[') {
      general = line == "[General]";
      continue;
    }
    const std::string key = "IniExtClkValue=";
    if (!general || line.rfind(key, 0) != 0) continue;
    std::string value = Trim(line.substr(key.size()));
    // A text with a comma is stored quoted.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    for (char& c : value)
      if (c == ',') c = '.';
    double mhz = 0;
    const auto res = std::from_chars(value.data(), value.data() + value.size(), mhz);
    if (res.ec != std::errc() || res.ptr != value.data() + value.size() || !std::isfinite(mhz) || mhz <= 0)
      return std::nullopt;
    return mhz;
  }
  return std::nullopt;
}

double DefaultExternalClockMHz(const std::optional<double>& stored, std::string* source) {
  if (source) *source = stored ? "settings" : "default";
  if (!stored) return 250.0;
  if (const auto problem = ExternalClockProblem(*stored, "the external clock the program stored,"))
    throw BadValueError(ValueFault::OutOfRange, *problem);
  return *stored;
}
