#pragma once

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScpiChip.h"
#include "server/ScpiParser.h"
#include "server/ScpiStatus.h"
#include "server/ScpiTree.h"

namespace scpi {

class Instrument;
class Triggers;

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
  std::string stateDir;  // the folder *SAV and *RCL keep their setups in; empty: they are refused
};

// The board as a SCPI instrument: carries out one program message at a time for a client with its own status.
// Errors go to that client's queue; nothing ever throws out of Execute. Each command's transfers are one batch of
// the board's backend, so shared simulated boards are locked and stored once per command. The list stepping and the
// trigger timer run on `executor`, between commands.
class Instrument {
 public:
  Instrument(ScpiChip& chip, InstrumentInfo info, asio::any_io_executor executor);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // Carries out every command of `line` (one program message without its newline) in order. Returns the answers of
  // its queries joined with ";", or nothing when it held no query that answered. While it runs, the status shows an
  // answer waiting (MAV) once a query of the message has answered.
  std::optional<std::string> Execute(std::string_view line, Status& status);

  // A client's status is kept current with the instrument's conditions (OPERation, QUEStionable) and hears of the
  // faults of the list stepping while it is attached.
  void Attach(Status& status);
  void Detach(Status& status);

  const InstrumentInfo& Info() const { return info_; }
  // The path of a setup file name inside the setup folder; ExecError -257 for a name that would leave it or -256
  // (when `mustExist`) for a file that is not there.
  std::string SetupPath(const std::string& name, bool mustExist) const;
  // The file of saved setup `n` (*SAV/*RCL) in the state folder, which is made when missing; -257 without one.
  std::string StatePath(int n) const;
  // The table the commands are dispatched on.
  const std::vector<CommandEntry>& Commands() const { return commands_; }
  Triggers& Trigger() { return *triggers_; }

  // A command changed what the sweep runs: at the end of the message a sweep that is on and cannot run is told.
  void SweepChanged() { sweepChanged_ = true; }
  // Works out the conditions and hands them to every attached status; `readPll` asks the chip for its PLL lock flag
  // first (a transfer), else the flag last read counts.
  void UpdateConditions(bool readPll);
  // Whether the PLL is in use and was not locked when last read.
  bool PllUnlocked() const { return pllUnlocked_; }
  // Runs `step` (a step of the list or a trigger of the timer) as one batch, as a command runs; a failure goes to
  // every attached client's queue and ends the stepping.
  void RunBetweenCommands(const std::function<void()>& step);

 private:
  void Run(const Command& command, Status& status, std::vector<std::string>& answers);
  // The ExecError of a sweep that is on and cannot run, pushed at the end of a message that changed it.
  void CheckSweep(Status& status);

  ScpiChip& chip_;
  InstrumentInfo info_;
  std::vector<CommandEntry> commands_;
  std::set<Status*> clients_;
  std::unique_ptr<Triggers> triggers_;
  bool sweepChanged_ = false;
  bool pllUnlocked_ = false;
  uint16_t operation_ = 0;  // the conditions last worked out
  uint16_t questionable_ = 0;
};

// The command groups (ScpiCommon.cpp, ScpiSource.cpp, ScpiSweep.cpp, ScpiList.cpp, ScpiRaw.cpp).
void AddCommonCommands(std::vector<CommandEntry>& table);
void AddSourceCommands(std::vector<CommandEntry>& table);
void AddSweepCommands(std::vector<CommandEntry>& table);
void AddListCommands(std::vector<CommandEntry>& table);
void AddRawCommands(std::vector<CommandEntry>& table);

}  // namespace scpi
