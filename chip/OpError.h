#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

// Why an operation of the chip layer or the board session failed. Every front end maps the kind to its own form —
// the command-line tool to an exit code, the instrument server to a SCPI error number, the Python module to an
// exception class, the windows to a message box — and shows the message as it stands.
enum class ErrorKind {
  Failure,      // anything else: the register map definition file missing, an unexpected fault
  Usage,        // a command line or option that cannot be understood
  NoBoard,      // no board found, or none in the slot asked for, or the boards cannot be reached
  BoardTaken,   // the board is in use by another running instance, or held by another front end for too long
  Transfer,     // a transfer to or from the board failed: what was asked may be half done
  BadFile,      // a setup or state file that cannot be read, is malformed, or cannot be written
  BadValue,     // a value out of range or of the wrong form (the message names the range)
  Clock,        // the chip cannot run at its system clock: PLL not locked, or above 250 MHz
  Interrupted,  // a signal asked the front end to stop (Detail().signal)
};

// What exactly was wrong with a value (ErrorKind::BadValue): the instrument server tells them apart.
enum class ValueFault {
  None,
  NotANumber,   // the text is no number at all ("abc", "1.2.3")
  UnknownUnit,  // a number with a unit the quantity does not take ("5 V" for a frequency)
  TooLarge,     // a number no range could hold (an exponent beyond any reading)
  OutOfRange,   // a number outside the range the message names
  NotWhole,     // a whole number was asked for
};

// What an error concerns, where it is known.
struct ErrorDetail {
  ValueFault value = ValueFault::None;
  int line = 0;           // BadFile: the line of the file (1 is the first), 0 when none
  int slot = -1;          // the board's slot, -1 when none
  uint32_t ownerId = 0;   // BoardTaken: the identity that holds the board, 0 when not known
  std::string ownerName;  // BoardTaken: what that owner calls itself ("qd4107d"), empty when it told none
  int signal = 0;         // Interrupted: the signal number
};

class OpError : public std::runtime_error {
 public:
  OpError(ErrorKind kind, const std::string& message, ErrorDetail detail = {})
      : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}
  ErrorKind Kind() const { return kind_; }
  const ErrorDetail& Detail() const { return detail_; }

 private:
  ErrorKind kind_;
  ErrorDetail detail_;
};

// A bad value: BadValue with its fault.
inline OpError BadValueError(ValueFault fault, const std::string& message) {
  return OpError(ErrorKind::BadValue, message, {.value = fault});
}

// The kind's short name as scripts read it in JSON ("bad_value", "board_taken", ...).
const char* ErrorKindName(ErrorKind kind);

// `text` cut to at most `max` characters for a message ("1234567890…"), so that a value pasted by mistake does not
// fill the screen.
std::string Shown(const std::string& text, size_t max = 40);
