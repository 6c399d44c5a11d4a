#pragma once

#include <cstdint>
#include <string>

class clsEZUSB;
class cQD4107EvalBd;

// Program-wide state that start-up fills and every window reads. One object, so tests can build it afresh
// (ResetGlobals) instead of inheriting what an earlier test left behind.
struct Globals {
  clsEZUSB* gEZUSB = nullptr;        // the USB access object, alive from start-up to exit
  cQD4107EvalBd* gEvalBd = nullptr;  // the board object, owned by the main window
  bool gUSBConnected = false;        // a board is claimed and reachable

  std::string gDecimalSep = ".";  // the user locale's decimal separator
  int gDecimalSepCode = '.';      // character code of its first character

  std::string gMyDocumentsPath;
  std::string gAppDataPath;
  std::string gUserDataPath;   // folder of the start-up log
  std::string gExtClkSetting;  // setting "IniExtClkValue": external clock in MHz, locale text
  std::string gLoadSavePath;   // setting "LoadSavePath": last folder of setup files

  // The identity of the instance that took this copy's board from it (0: none did). While set, no transfer goes to
  // that board: LOAD and READ say so instead.
  uint32_t gBoardTakenBy = 0;

  int gStatusPolling = 0;    // 1 checked, 0 unchecked
  int gPollingInterval = 0;  // status polling interval in ms, 0..65535 (shown and edited only, never stored)
  bool gSoundAvailable = false;

  // Indicator colours in 0x00BBGGRR form.
  uint32_t gLEDGreenOn = 0x00FF00;
  uint32_t gLEDGreenOff = 0x004000;
  uint32_t gLEDRedOn = 0x0000FF;
  uint32_t gLEDRedOff = 0x000040;
};

// The one program-wide state object.
Globals& G();
// Replaces the state with a fresh default one (tests).
void ResetGlobals();
