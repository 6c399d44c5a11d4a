#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chip/Modulus.h"
#include "chip/NumberReader.h"
#include "chip/SetupCheck.h"
#include "chip/modRampParams.h"
#include "regmap/ChipRegs.h"

class BoardSession;

// The chip operations of the front ends that hold a board through a session (the command-line tool, the instrument
// server, the Python module): the chip layer's operations, each followed by the session's check of every transfer,
// so that none reports success for an operation of which a transfer failed. Each returns what it did as data; each
// failure throws OpError (ErrorKind::Transfer naming what was being done, BadValue naming the range, ...). Nothing is
// written when a value is refused.

// ---- registers ----
// The register's bits as the chip has them (both maps take them).
std::string ReadRegisterOp(BoardSession& s, int address);
// `bits` (the register's width in binary digits) into register `address`, then I/O update when `ioUpdate`.
void WriteRegisterOp(BoardSession& s, int address, const std::string& bits, bool ioUpdate);
// Fields of one register set in one write (read from the chip, changed, written), then I/O update when `ioUpdate`.
// OpError(BadValue) for a value wider than its field or fields of different registers.
void SetFieldsOp(BoardSession& s, const std::vector<std::pair<RegField, uint64_t>>& fields, bool ioUpdate);
// A field read from the chip.
uint64_t FieldOp(BoardSession& s, const RegField& field);
// One I/O update pulse / a reset pulse (the lines restored after it).
void IOUpdateOp(BoardSession& s);
void ResetOp(BoardSession& s);

// ---- clock ----
// The system clock (MHz) from register 1 as the chip has it and the external clock.
double SysClockOp(BoardSession& s);
// The external clock (MHz) the system clock is computed from; OpError(BadValue) naming the range outside it.
void SetExternalClockOp(BoardSession& s, double mhz);

// ---- tones ----
struct ToneRequest {
  QuantityText mhz;                 // output frequency in MHz
  std::optional<QuantityText> deg;  // phase in degrees; nothing keeps the chip's phase word
  std::optional<int> profile;       // 0..7: profile register 9 + K instead of registers 3, 4, 5
  bool ioUpdate = true;
  bool checkClock = true;  // refuse a system clock the chip cannot run at
};
struct ToneResult {
  int reg = kRegFTW;    // the register the tuning word went into
  std::string regBits;  // that register as loaded
  std::optional<int> profile;
  double extClockMHz = 0;
  double sysClockMHz = 0;
  bool pllBypassed = false;
  bool pllLocked = false;
  uint32_t ftw = 0;
  int pow = 0;
  std::string frequencyExact;  // MHz, every digit
  std::string phaseExact;      // degrees, every digit
  bool ioUpdate = true;
};
// A single tone: the word of the frequency at the system clock the chip runs on now (register 1 read from the chip,
// the external clock), by the front ends' word rule (chip/WordRules.h), loaded as the Single Tone window's LOAD does
// (registers 3, 4, 5, then I/O update) or into one profile register. A system clock the chip cannot run at (its PLL
// in use and not locked, or above 250 MHz) is refused with OpError(Clock) before anything is written, unless
// `checkClock` is false.
ToneResult SetToneOp(BoardSession& s, const ToneRequest& request);

// ---- profiles ----
// The chip's active profile (0..7) / switched (OpError(BadValue) outside 0..7).
int ActiveProfileOp(BoardSession& s);
void SelectProfileOp(BoardSession& s, int profile);

// ---- ramp ----
// A typed entry into one ramp field: its entry rule at the system clock the chip runs on now (a value the DRG window
// clips is clipped, with the window's message through the notifier). Returns the word and the text the window shows.
RampEntry EnterRampOp(BoardSession& s, RampField field, const std::string& text);
void LoadRampOp(BoardSession& s, bool ioUpdate);

// ---- programmable modulus ----
// M / N as a script gives them, checked by the one modulus rule (ReadModulusPair: nothing is written for a pair
// that is refused), into the board object and registers 6 and 7, then, when `load`, LOAD of registers 6 and 7 with
// I/O update when `ioUpdate`. Returns the words the fields now hold.
ModulusFields SetModulusOp(BoardSession& s, std::string_view m, std::string_view n, bool load, bool ioUpdate);

// ---- setup files ----
// Applies a checked setup with the program's own loader (register 1 first, all registers in file order, the I/O
// update pulses, the pins). Returns its warnings (what loaded but looks wrong).
std::vector<SetupWarning> LoadSetupOp(BoardSession& s, const CheckedSetup& setup);
// Reads the chip and writes a setup file (replacing any old one only once the new one is complete).
void SaveSetupOp(BoardSession& s, const std::string& path);

// How messages name a board: "board 0 (Ezssp-0)".
std::string BoardLine(BoardSession& s);
