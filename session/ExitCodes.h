#pragma once

#include "chip/OpError.h"

// The exit codes of the programs a script runs (qd4107ctl, qd4107d), one per kind of failure, so that scripts can
// tell them apart. The same table is printed by qd4107ctl --help and written in the README.
enum CtlExit : int {
  kExitOk = 0,
  kExitFailure = 1,      // anything else: the register map definition file missing, an unexpected fault
  kExitUsage = 2,        // the command line cannot be understood
  kExitNoBoard = 3,      // no board found, or none in the slot asked for
  kExitBoardTaken = 4,   // the board is in use by another running instance (see --force)
  kExitTransfer = 5,     // a transfer to or from the board failed: what was asked may be half done
  kExitBadFile = 6,      // a setup file that cannot be read, is malformed, or cannot be written
  kExitBadValue = 7,     // a value out of range or of the wrong form (the message names the range)
  kExitClock = 8,        // the chip cannot run at its system clock: PLL not locked, or above 250 MHz
  kExitInterrupt = 130,  // ended by SIGINT (128 + 2); SIGTERM ends with 143 (128 + 15), SIGHUP with 129 (128 + 1)
};

// The exit code of a failure: one per kind, 128 + the signal for an interrupted run.
int ExitCodeOf(const OpError& e);

// The short name of an exit code in JSON output ("usage", "no_board", ...).
const char* ExitKind(int code);
