#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScpiChip.h"
#include "server/ScpiParser.h"
#include "server/ScpiStatus.h"
#include "server/ScpiTree.h"

namespace scpi {

class Instrument;

// One command being carried out: what was typed, the numeric suffixes of its header, the client's status, and the
// answer of a query.
struct Call {
  Instrument& instrument;
  ScpiChip& chip;
  const Command& command;
  std::vector<std::optional<int>> suffixes;
  Status& status;
  std::string answer;

  const std::vector<Param>& Params() const { return command.params; }
  // The n-th suffix, `def` when none was typed; -114 outside [min, max].
  int Suffix(size_t n, int def, int min, int max) const;
};

using Handler = std::function<void(Call&)>;

// A command of the instrument: its header, and what it does when set and when queried (either may be empty: the
// header then does not exist in that form).
struct CommandEntry {
  Pattern pattern;
  Handler set;
  Handler query;
};

struct InstrumentInfo {
  std::string setupDir;  // the folder setup files are kept in; empty: MMEMory is refused
  std::string softwareVersion;
};

// The board as a SCPI instrument: carries out one program message at a time for a client with its own status.
// Errors go to that client's queue; nothing ever throws out of Execute.
class Instrument {
 public:
  Instrument(ScpiChip& chip, InstrumentInfo info);

  // Carries out every command of `line` (one program message without its newline) in order. Returns the answers of
  // its queries joined with ";", or nothing when it held no query that answered.
  std::optional<std::string> Execute(std::string_view line, Status& status);

  const InstrumentInfo& Info() const { return info_; }
  // The path of a setup file name inside the setup folder; ExecError -257 for a name that would leave it or -256
  // (when `mustExist`) for a file that is not there.
  std::string SetupPath(const std::string& name, bool mustExist) const;

 private:
  void Run(const Command& command, Status& status, std::vector<std::string>& answers);

  ScpiChip& chip_;
  InstrumentInfo info_;
  std::vector<CommandEntry> commands_;
};

// The command groups (ScpiCommon.cpp, ScpiSource.cpp, ScpiRaw.cpp).
void AddCommonCommands(std::vector<CommandEntry>& table);
void AddSourceCommands(std::vector<CommandEntry>& table);
void AddRawCommands(std::vector<CommandEntry>& table);

}  // namespace scpi
