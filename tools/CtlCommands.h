#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "chip/SetupCheck.h"
#include "session/BoardSession.h"

// The commands of the command-line tool, each on a board already held (BoardSession), so that tests run them
// in-process on simulated boards. Each runs the session's operation (session/SessionOps.h) and returns its report:
// the JSON document's fields and the lines of the text output. A failure throws OpError; what went to the board
// before it is then told in the message.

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
CtlReport CmdRead(BoardSession& b, const std::vector<std::string>& registers, bool binary);

// Writes one register (hex or binary of its width) and pulses I/O update unless `noUpdate`.
CtlReport CmdWrite(BoardSession& b, const std::string& reg, const std::string& value, bool noUpdate);

struct ToneArgs {
  std::string mhz;                     // output frequency (MHz unless it names a unit)
  std::optional<std::string> phase;    // degrees (or with "deg"); nothing keeps the chip's phase word
  std::optional<std::string> profile;  // 0..7: profile register 9 + K instead of registers 3, 4, 5
  bool noUpdate = false;
  bool noClockCheck = false;  // write even when the chip cannot run at its system clock
};
// A single tone (SetToneOp): the exact tuning word for the frequency at the present system clock, loaded as the
// Single Tone window's LOAD does or into one profile register; reports the word and the exact frequency it makes.
CtlReport CmdTone(BoardSession& b, const ToneArgs& args);

// The programmable modulus M / N (SetModulusOp): the words into registers 6 and 7, LOAD, I/O update unless
// `noUpdate`; reports M, N and the three words.
CtlReport CmdModulus(BoardSession& b, const std::string& m, const std::string& n, bool noUpdate);

// Applies a checked setup with the program's own loader (register 1 first, all registers in file order, the I/O
// update pulses, the pins). Its warnings go to the report's notes and JSON.
CtlReport CmdSetupLoad(BoardSession& b, const CheckedSetup& setup);
// Reads the chip and writes a setup file (replacing any old one only once the new one is complete).
CtlReport CmdSetupSave(BoardSession& b, const std::string& path);

// The chip's active profile: switched to `profile` (0..7, read as ReadWhole reads it) as the Profile window switches
// it, or, when `profile` is empty, only read.
CtlReport CmdProfile(BoardSession& b, const std::string& profile);

// A reset pulse (the chip's registers to their defaults, the lines restored after it) / an I/O update pulse.
CtlReport CmdReset(BoardSession& b);
CtlReport CmdUpdate(BoardSession& b);
