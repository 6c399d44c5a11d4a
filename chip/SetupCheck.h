#pragma once

#include <string>
#include <vector>

#include "chip/modSetupFile.h"

// A setup file read and checked whole, ready to apply: what the command-line tool, the instrument server and the
// Python module load.
struct CheckedSetup {
  std::string name;  // the path as given, "standard input" for "-"
  SetupFileData data;
  std::vector<SetupWarning> warnings;  // what loads but looks wrong
};

// Reads a setup file once ("-": standard input; at most 1 MiB) and checks it whole against the register map of
// `defFilePath`: header, every register line (an address in the map, a value of binary digits of the register's
// width), the settings lines (an external clock within its range). Throws OpError(BadFile) naming the file and the
// line (in the message and the detail), or saying that the path is a directory; OpError(Failure) when the
// definition file cannot be read. Touches no board.
CheckedSetup ValidateSetupFile(const std::string& path, const std::string& defFilePath);

// "<name>: line 7: the binary value ...": a warning as a line of a front end's output.
std::string WarningLine(const CheckedSetup& setup, const SetupWarning& warning);
