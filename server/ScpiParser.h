#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScpiErrors.h"

// The reading of one program message (one line, without its newline) into its commands: headers with their short
// or long mnemonics and numeric suffixes, the query mark, and the parameters with their types. Nothing here knows
// the instrument's commands; ScpiTree matches the headers.
namespace scpi {

// Mnemonics, character data and suffix units are at most this long (IEEE 488.2).
inline constexpr size_t kMaxMnemonic = 12;
// A header is at most this many nodes deep with its path (no command is half as deep): a message of headers each
// relative to the last cannot grow the path without bound.
inline constexpr size_t kMaxHeaderNodes = 16;

struct HeaderNode {
  std::string mnemonic;       // the letters as typed, upper-cased ("FREQ", "*IDN")
  std::optional<int> suffix;  // the digits after them ("PROF3" -> 3), nothing when none were typed
};

enum class ParamKind {
  Decimal,     // 100, -1.5E3, .5 MHZ: `text` is the number, `unit` its suffix upper-cased
  NonDecimal,  // #H1F, #B101, #Q17: `whole`
  Character,   // ON, MAX, BIDirectional: `text` upper-cased
  String,      // "name.stp" or 'name.stp': `text` without the quotes, doubled quotes made single
};

struct Param {
  ParamKind kind = ParamKind::Decimal;
  std::string text;
  std::string unit;
  uint64_t whole = 0;
};

struct Command {
  bool common = false;            // a "*" command (*IDN?)
  std::vector<HeaderNode> nodes;  // the full path: the current path of the message prepended where it applies
  bool query = false;
  std::vector<Param> params;
};

// One command of the message, or the error that kept it from being read.
struct Unit {
  std::optional<Command> command;
  Error error;
};

// Reads a whole program message: the commands separated by ";" (outside strings), each header rooted at ":" or
// relative to the path of the command before it in the same message (the header of that command without its last
// node); common commands leave that path alone. A unit with an error is reported and the reading goes on with the
// next unit (a header deeper than kMaxHeaderNodes is -113 and leaves the path as it was). Never throws; any bytes are
// accepted.
std::vector<Unit> ParseMessage(std::string_view line);

// The number of a Decimal parameter, scaled by 10^shift, as a double (correctly rounded from the decimal text:
// "100" with shift 6 is exactly 1e8). Nothing when it does not fit a finite double.
std::optional<double> DecimalValue(const Param& p, int shift = 0);

}  // namespace scpi
