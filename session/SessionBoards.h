#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/SharedSimUsbBackend.h"
#include "usb/UsbBackend.h"

// The boards a front end works on: the boards on USB, or the simulated boards shared with the program.

// The simulated boards a `--sim[=...]` option asks for: nothing when it was not given (`given` false); a bare --sim
// (which the option parser reads as "true") asks for the defaults. Throws OpError(Usage) naming the fault.
std::optional<SimBoardOptions> SimOptionsArg(bool given, const std::string& text);

// Real USB when `sim` is empty, else the shared simulated boards asked for (making sure that many exist), with the
// chip of `defFilePath`. Throws OpError(NoBoard) when the simulated boards cannot be reached, and as CheckSharedBoards.
// `notices` (may be null) takes what the user should hear about the shared boards, one line each.
std::unique_ptr<UsbBackend> OpenBoards(const std::optional<SimBoardOptions>& sim, const std::string& defFilePath,
                                       std::vector<std::string>* notices = nullptr);

// The damaged-state rule: a state file of the shared simulated boards that could not be read was kept aside and
// fresh boards made, so the boards there now are not the ones the user had — no front end runs on them. Throws
// OpError(BadFile) naming the file kept aside when `backend` is such a shared backend; otherwise adds its notices.
void CheckSharedBoards(UsbBackend& backend, std::vector<std::string>* notices = nullptr);
