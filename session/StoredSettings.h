#pragma once

#include <optional>
#include <string>

// The one setting of the program that the other front ends (the command-line tool, the instrument server, the
// Python module) take over: the external clock the user last had, as
// the program stores it on exit ("IniExtClkValue" in section [General] of the per-user settings file
// $XDG_CONFIG_HOME/Veltrane/QD4107 Evaluation Software.conf, $XDG_CONFIG_HOME defaulting to ~/.config).

// Where that file is; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string GuiSettingsPath();
// The stored external clock in MHz, written in the user's locale at the time ("25.000000000" or "25,000000000").
// Nothing when the file, the key or a positive number is not there.
std::optional<double> StoredExternalClock(const std::string& settingsPath);

// The external clock (MHz) a front end starts with when none is given: the one the program stored, else 250 MHz.
// Throws OpError(BadValue) naming the range when the stored one is outside what the program takes. `source` (may be
// null) says where it came from: "settings" or "default".
double DefaultExternalClockMHz(const std::optional<double>& stored, std::string* source = nullptr);
