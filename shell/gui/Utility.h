#pragma once

#include <string>

class QLineEdit;

// Window-side helpers shared by many windows (the window-free ones, PathOnly, FileExists, DoEventsLoop, are in
// regmap/Utility.h).

// Selects the whole text of the box (called when a number box gets the focus).
void SelectAllText(QLineEdit* box);
// Plays a system sound ("SystemQuestion", "SystemAsterisk", "SystemHand") without waiting, through the notifier.
void PlaySysSound(const std::string& name);
// A text naming the running operating system and its version, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0".
std::string GetWindowsVersion();
// True only on the two desktop systems whose window-fade effects the start-up window once used; never on Linux.
bool IsWin2000OrXP();
// True when the machine has at least one sound output device.
bool SoundOutputAvailable();
