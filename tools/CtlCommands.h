#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "chip/modSetupFile.h"
#include "tools/CtlBoard.h"

// The commands of the command-line tool, each on a board already held (CtlBoard), so that tests run them in-process
// on simulated boards. Each returns its report: the JSON document's fields and the lines of the text output. A
// failure throws CtlError; what went to the board before it is then told in the message.

struct CtlReport {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  std::vector<std::string> lines;
  std::vector<std::string> notes;     // for standard error, unless --quiet: which board a command used
  std::vector<std::string> warnings;  // for standard error always: what was done but looks wrong
};

// Every board with its firmware revision and owner (no board is claimed). Without any, says why: no board on the bus
// (no `simulated` board), or none this user may open.
CtlReport CmdList(clsEZUSB& usb, bool simulated);

// Reads the registers (all when `registers` is empty), each by name or address, from the chip.
CtlReport CmdRead(CtlBoard& b, const std::vector<std::string>& registers, bool binary);

// Writes one register (hex or binary of its width) and pulses I/O update unless `noUpdate`.
CtlReport CmdWrite(CtlBoard& b, const std::string& reg, const std::string& value, bool noUpdate);

// The 32-bit tuning word of the frequency text `mhzText` (MHz) at `sysClk` (MHz); CtlError(kExitBadValue) naming the
// range when the chip cannot make that frequency.
uint32_t ToneWord(const std::string& mhzText, double sysClk);
// The 14-bit phase word of `degText` degrees; CtlError(kExitBadValue) naming the range outside 0 .. 359.978.
int PhaseWord(const std::string& degText);

struct ToneArgs {
  std::string mhz;                     // output frequency
  std::optional<std::string> phase;    // degrees; nothing keeps the chip's phase word
  std::optional<std::string> profile;  // 0..7: profile register 9 + K instead of registers 3, 4, 5
  bool noUpdate = false;
  bool noClockCheck = false;  // write even when the chip cannot run at its system clock
};
// A single tone: the exact tuning word for the frequency at the present system clock (register 1 read from the
// chip, the external clock given), loaded as the Single Tone window's LOAD does (registers 3, 4, 5, then I/O
// update) or into one profile register; reports the word and the exact frequency it makes. The word is the exact
// quotient of the frequency text (ExactToneWord), an exact half rounded up. A system clock the chip cannot run at
// (its PLL in use and not locked, or above 250 MHz) is refused with kExitClock before anything is written, unless
// `noClockCheck`.
CtlReport CmdTone(CtlBoard& b, const ToneArgs& args);

// A setup file read and checked whole, ready to apply.
struct CheckedSetup {
  std::string name;  // the path as given, "standard input" for "-"
  SetupFileData data;
  std::vector<std::string> warnings;  // "<name>: line N: ...": what loads but looks wrong
};
// Reads a setup file once ("-": standard input; at most 1 MiB) and checks it whole against the register map of
// `defFilePath`: header, every register line (an address in the map, a value of binary digits of the register's
// width), the settings lines (an external clock within its range). Throws CtlError(kExitBadFile) naming the line, or
// saying that the path is a directory. Touches no board.
CheckedSetup ValidateSetupFile(const std::string& path, const std::string& defFilePath);
// Applies a checked setup with the program's own loader (register 1 first, all registers in file order, the I/O
// update pulses, the pins). Its warnings go to the report's notes and JSON.
CtlReport CmdSetupLoad(CtlBoard& b, const CheckedSetup& setup);
// Reads the chip and writes a setup file (replacing any old one only once the new one is complete).
CtlReport CmdSetupSave(CtlBoard& b, const std::string& path);

// A reset pulse (the chip's registers to their defaults, the lines restored after it) / an I/O update pulse.
CtlReport CmdReset(CtlBoard& b);
CtlReport CmdUpdate(CtlBoard& b);
