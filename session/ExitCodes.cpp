#include "session/ExitCodes.h"

int ExitCodeOf(const OpError& e) {
  switch (e.Kind()) {
    case ErrorKind::Usage:
      return kExitUsage;
    case ErrorKind::NoBoard:
      return kExitNoBoard;
    case ErrorKind::BoardTaken:
      return kExitBoardTaken;
    case ErrorKind::Transfer:
      return kExitTransfer;
    case ErrorKind::BadFile:
      return kExitBadFile;
    case ErrorKind::BadValue:
      return kExitBadValue;
    case ErrorKind::Clock:
      return kExitClock;
    case ErrorKind::Interrupted:
      return 128 + e.Detail().signal;
    case ErrorKind::Failure:
      break;
  }
  return kExitFailure;
}

const char* ExitKind(int code) {
  switch (code) {
    case kExitOk:
      return "ok";
    case kExitUsage:
      return "usage";
    case kExitNoBoard:
      return "no_board";
    case kExitBoardTaken:
      return "board_taken";
    case kExitTransfer:
      return "transfer_failed";
    case kExitBadFile:
      return "bad_file";
    case kExitBadValue:
      return "bad_value";
    case kExitClock:
      return "clock";
    default:
      return code > 128 ? "interrupted" : "failure";
  }
}
