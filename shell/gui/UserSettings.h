#pragma once

#include <string>

// The two per-user settings: QSettings in user scope, organisation "Veltrane", application
// "QD4107 Evaluation Software", group "General", keys "LoadSavePath" and "IniExtClkValue".

// Reads both settings into G().gLoadSavePath and G().gExtClkSetting. Absent keys give G().gMyDocumentsPath and
// 250 MHz written with nine decimals and the user locale's separator ("250.000000000" / "250,000000000").
void LoadUserSettings();
// Writes G().gLoadSavePath and G().gExtClkSetting.
void SaveUserSettings();
// The default of "IniExtClkValue" in the present locale.
std::string DefaultExtClkSetting();
