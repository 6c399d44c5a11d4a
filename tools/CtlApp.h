#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/SharedSimUsbBackend.h"
#include "usb/UsbBackend.h"

// The command-line tool qd4107ctl as a function, so that tests run it in-process on boards of their own.

struct CtlEnvironment {
  std::ostream* out = nullptr;  // the JSON document or the text output
  std::ostream* err = nullptr;  // one line per error
  // The boards: real USB when `sim` is empty, else the simulated boards asked for. nullptr with `error` set when they
  // cannot be reached.
  std::function<std::unique_ptr<UsbBackend>(const std::optional<SimBoardOptions>& sim, std::string& error)> makeBackend;
  std::string defFilePath;                    // the register map definition file
  std::optional<double> storedExternalClock;  // the external clock the program last stored (MHz)
  uint32_t identity = 0;                      // the host ID to claim with; 0: a random one per run
};

// Runs the tool with `args` (without the program name). Returns the exit code (tools/CtlErrors.h).
int RunCtl(const std::vector<std::string>& args, CtlEnvironment& env);

// The environment of the real tool: real USB or the shared simulated boards, the definition file where the program
// finds its own (LocateDefFile), the program's stored external clock.
CtlEnvironment DefaultCtlEnvironment(std::ostream& out, std::ostream& err);

// The exit code table as --help and the README show it.
std::string ExitCodeHelp();
