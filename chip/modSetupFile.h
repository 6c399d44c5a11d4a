#pragma once

#include <functional>
#include <string>
#include <vector>

#include "regmap/Decimal.h"

class cQD4107EvalBd;
class cRegMap;

// Setup files (".stp"): the value of every chip register and the board settings that live outside the chip, as
// plain text records of comma-separated fields. SaveSetup and LoadSetup work on the board object they are handed
// and its USB object.

// What the windows show while a setup file is written or read. Every hook may be left empty (tests, no GUI).
struct SetupFileHooks {
  std::function<void(const std::string& message)> showBusy;  // the "Please Wait..." window
  std::function<void()> closeBusy;
  std::function<void(int min, int max, const std::string& text)> progressInit;
  std::function<void(int value)> progressSetValue;
  std::function<void()> progressReset;
  std::function<void(bool autoIOUpdate)> ioUpdateModeLoaded;  // the main window's I/O update button picture
};

// One register line as read: the address (from its hex field) and the value exactly as written.
struct SetupRegLine {
  int address = 0;
  std::string value;
  int line = 0;  // 1-based line of the file it was read from
};

// Everything a setup file holds, read and checked before any of it is applied.
struct SetupFileData {
  std::vector<SetupRegLine> registers;  // in file order
  double externalClkFreq = 0;           // MHz
  Decimal m;
  Decimal n;
  double dacRset = 0;  // ohms
  bool autoIOUpdate = true;
  int p0 = 0;
  int p1 = 0;
  int p2 = 0;
  int pwrDwnCtl = 0;
  int reset = 0;
};

enum class SetupReadStatus {
  Ok,
  NotOpened,    // the file cannot be opened
  WrongHeader,  // not a setup file of version 1.0: refused without a word
  Malformed,    // a setup file that breaks off or holds a value that cannot be read
};

// What loads but looks wrong: the line of the file and what is wrong with it.
struct SetupWarning {
  int line = 0;      // 1-based
  std::string text;  // "the binary value \"...\" and the hex value \"...\" of register 03 disagree; ..."
  // "Line 7: the binary value ...", as the program's message box lists it.
  std::string Text() const { return "Line " + std::to_string(line) + ": " + text; }
};

struct SetupReadResult {
  SetupReadStatus status = SetupReadStatus::Ok;
  int line = 0;                        // 1-based line of the fault (Malformed)
  std::string problem;                 // what is wrong, for the user (NotOpened, Malformed)
  std::vector<SetupWarning> warnings;  // Ok: what loads but looks wrong
};

// Reads and checks the whole file at `sFilePath` ("-": standard input) into `data`; nothing else is touched. A file
// is read up to 1 MiB (base/FileText.h): an endless stream is refused as Malformed at the line it had reached, a
// directory as NotOpened, saying so. An external clock outside ExternalClockProblem's range is Malformed. A register
// line whose hex column disagrees with its binary one loads the binary value, with a warning. With `registers`, a
// register value must be binary digits, exactly as many as the register has bits there (any number for an address it
// does not know); without, values are left to the caller to check. A pin setting must round to 0 or 1. `onRegisterLine`
// (may be empty) is called with the 1-based number of each register line before it is read.
SetupReadResult ReadSetupFile(const std::string& sFilePath, SetupFileData& data, const cRegMap* registers = nullptr,
                              const std::function<void(int)>& onRegisterLine = {});

// Writes the whole chip and board state to `sFilePath`. The file is written under a temporary name in the same
// folder and takes the place of any old file only when complete, so a failure leaves the old file as it was.
// With a board connected, every register is read back from the chip first: RegMapCur takes what the chip holds,
// RegMapNew too except where it holds a pending edit, which stays pending (board/ChipReadBack.h).
// Nothing is written that LoadSetup would refuse: a register value that is not binary digits of the register's
// width, an external clock outside its range (board/ClockRange.h) or a DAC resistor that is not a finite number fails
// the save. A symbolic link is written through to its target, which keeps its permissions; a target that is not a
// regular file, or is read-only, is refused (base/FileText.h).
// Returns true when the file was written; a failure is reported to the user in a message box.
bool SaveSetup(cQD4107EvalBd& bd, const std::string& sFilePath, const SetupFileHooks& hooks = {});

// Reads a setup file and applies it: with a board connected every register goes to the chip (register 1 first
// with an I/O update pulse, then all in file order with a pulse after register 0, then a final pulse); without
// one both register maps take the values. Warnings of the reader are shown in one message box after the load. The
// file is read and checked whole before anything changes: a file
// that is not a version 1.0 setup file changes nothing silently, a malformed one changes nothing and says in a
// message box what is wrong on which line. With a board, a register write, I/O update pulse or pin send that does
// not reach the board is told in a message box (which registers, and that the chip now holds a mix); a register
// not written keeps its chip value in RegMapCur and the file's value pending in RegMapNew. Returns true when the
// file was applied completely.
bool LoadSetup(cQD4107EvalBd& bd, const std::string& sFilePath, const SetupFileHooks& hooks = {});

// LoadSetup's second half: applies `data`, read by ReadSetupFile from the file named `name` (used in messages).
// Returns true when the data was applied completely.
bool ApplySetup(cQD4107EvalBd& bd, const std::string& name, const SetupFileData& data,
                const SetupFileHooks& hooks = {});
