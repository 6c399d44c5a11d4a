#pragma once

#include <string>
#include <vector>

class UsbBackend;
class frmSplash;

// The program's start-up sequence and its one way out.

struct StartupOptions {
  // Command-line arguments without the program name. "-CYDEV" and "-DEVMODE" are found anywhere in them, in any
  // case; "-SIMBOARD" or "-SIMBOARD=n[,REFCLK=MHz]" (n = 0..9, default 1; reference clock default 250 MHz) attaches
  // the simulated boards shared by every copy of the program and the command-line tool instead of real USB;
  // "-RECORD=FILE" adds every operation of the windows to FILE as it is done, as a script in the language its
  // extension names (.py, .scpi, .sh).
  std::vector<std::string> args;
  // The USB backend to use (not owned; it must outlive the exit sequence). nullptr: chosen from the switches.
  UsbBackend* backend = nullptr;
  // Folder of "RMDefFile.txt" and "Settings.ini". Empty: the executable's folder, and for the definition file the
  // installed data folder when the executable's folder has none.
  std::string programFolder;
  // Installs the Qt notifier (message boxes, file dialogs). Tests keep their recording notifier.
  bool installNotifier = true;
};

enum class StartupResult {
  Running,  // the program is up: run the event loop
  Fatal,    // the definition file is missing: the program has ended (no settings written)
};

// Runs the start-up sequence: globals and settings, locale, USB object and start-up window, switches, the board
// claim (first free board, else the selection dialog), main window and board object, the two reset pulses, the
// ramp registers read back, the external clock, the Control and Single Tone windows.
StartupResult Main(const StartupOptions& options);

// Saves the two settings, writes host ID 0 to the claimed board, closes every window, releases the board and USB
// objects and ends the event loop. Runs once; later calls return at once until Main runs again.
void ExitApplication();
// True while (and after) ExitApplication runs.
bool ExitInProgress();

// The start-up window while it is loaded, else nullptr.
frmSplash* Splash();
