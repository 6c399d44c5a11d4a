#include "server/ScpiInstrument.h"

#include <filesystem>

#include "server/ScpiErrors.h"
#include "server/ScpiSweep.h"
#include "server/ScpiTrigger.h"
#include "usb/UsbBackend.h"

namespace scpi {

int Call::Suffix(size_t n, int def, int min, int max) const {
  const int v = n < suffixes.size() && suffixes[n] ? *suffixes[n] : def;
  if (v < min || v > max) throw ExecError{kHeaderSuffixOutOfRange, std::to_string(min) + " to " + std::to_string(max)};
  return v;
}

Instrument::Instrument(ScpiChip& chip, InstrumentInfo info, asio::any_io_executor executor)
    : chip_(chip), info_(std::move(info)), triggers_(std::make_unique<Triggers>(*this, chip, std::move(executor))) {
  AddCommonCommands(commands_);
  AddSourceCommands(commands_);
  AddSweepCommands(commands_);
  AddListCommands(commands_);
  AddRawCommands(commands_);
}

Instrument::~Instrument() = default;

void Instrument::Attach(Status& status) {
  clients_.insert(&status);
  UpdateConditions(false);
}

void Instrument::Detach(Status& status) { clients_.erase(&status); }

std::optional<std::string> Instrument::Execute(std::string_view line, Status& status) {
  const bool earlier = status.OutputQueued();
  std::vector<std::string> answers;
  for (const Unit& unit : ParseMessage(line)) {
    if (!unit.command) {
      status.Push(unit.error);
      continue;
    }
    status.SetOutputQueued(earlier || !answers.empty());
    Run(*unit.command, status, answers);
  }
  status.SetOutputQueued(earlier);
  if (sweepChanged_) CheckSweep(status);
  UpdateConditions(false);
  if (!clients_.contains(&status)) {
    status.operation.Update(operation_);
    status.questionable.Update(questionable_);
  }
  if (answers.empty()) return std::nullopt;
  std::string joined;
  for (const std::string& a : answers) joined += (joined.empty() ? "" : ";") + a;
  return joined;
}

void Instrument::Run(const Command& command, Status& status, std::vector<std::string>& answers) {
  std::vector<std::optional<int>> suffixes;
  for (const CommandEntry& entry : commands_) {
    if (!entry.pattern.Match(command.nodes, suffixes)) continue;
    const Handler& handler = command.query ? entry.query : entry.set;
    if (!handler) {
      status.Push({kUndefinedHeader, command.query ? "no query form" : "query only"});
      return;
    }
    Call call{*this, chip_, command, suffixes, status, {}};
    // The command's transfers as one batch, as the command-line tool runs a command: shared simulated boards are
    // locked, read and stored once for all of them, and the other front ends see the change once it is complete.
    UsbBatch batch(chip_.Backend());
    try {
      handler(call);
      if (!batch.End()) throw ExecError{kBoardTransferFailed, "what the command did to the board could not be kept"};
      if (command.query) answers.push_back(call.answer);
    } catch (const ExecError& e) {
      status.Push({e.code, e.detail});
    } catch (const std::exception& e) {
      status.Push({kExecutionError, e.what()});
    }
    return;
  }
  status.Push({kUndefinedHeader, {}});
}

void Instrument::CheckSweep(Status& status) {
  sweepChanged_ = false;
  if (ModeOf(chip_) != RunMode::Sweep) return;
  if (const auto problem = SweepProblem(chip_)) status.Push({kSettingsConflict, "the sweep cannot run: " + *problem});
}

void Instrument::UpdateConditions(bool readPll) {
  if (readPll) {
    try {
      pllUnlocked_ = chip_.PllEnabled() && !chip_.PllLocked();
    } catch (const ExecError&) {
      // A lock flag that cannot be read leaves the condition as it was last seen.
    }
  }
  operation_ = 0;
  const RunMode mode = ModeOf(chip_);
  const bool rampRuns = mode == RunMode::Sweep && DirectionOfProfile(chip_.ActiveProfile()) != RampDirection::Stop &&
                        !SweepProblem(chip_);
  if (rampRuns || (mode == RunMode::List && triggers_->Initiated())) operation_ |= Status::kSweeping;
  if (triggers_->WaitingForBus()) operation_ |= Status::kWaitingForTrigger;
  questionable_ = pllUnlocked_ ? Status::kFrequencyQuestionable : 0;
  for (Status* s : clients_) {
    s->operation.Update(operation_);
    s->questionable.Update(questionable_);
  }
}

void Instrument::RunBetweenCommands(const std::function<void()>& step) {
  UsbBatch batch(chip_.Backend());
  try {
    step();
    if (!batch.End()) throw ExecError{kBoardTransferFailed, "what the list step did to the board could not be kept"};
  } catch (const ExecError& e) {
    triggers_->Stop();
    for (Status* s : clients_) s->Push({e.code, "stepping: " + e.detail});
  }
  UpdateConditions(false);
}

std::string Instrument::SetupPath(const std::string& name, bool mustExist) const {
  namespace fs = std::filesystem;
  if (info_.setupDir.empty()) throw ExecError{kFileNameError, "no setup folder (--setup-dir)"};
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw ExecError{kFileNameError, "a plain file name in the setup folder"};
  std::error_code ec;
  const fs::path dir = fs::canonical(info_.setupDir, ec);
  if (ec) throw ExecError{kMassStorageError, "the setup folder cannot be reached"};
  const fs::path path = dir / name;
  const bool exists = fs::exists(path, ec);
  // A link may point anywhere: only a target inside the folder is used.
  if (exists) {
    const fs::path target = fs::canonical(path, ec);
    if (ec || target.parent_path() != dir) throw ExecError{kFileNameError, "the file leaves the setup folder"};
  } else if (fs::is_symlink(fs::symlink_status(path, ec))) {
    throw ExecError{kFileNameError, "the file leaves the setup folder"};
  }
  if (mustExist && !exists) throw ExecError{kFileNameNotFound, name};
  return path.string();
}

std::string Instrument::StatePath(int n) const {
  namespace fs = std::filesystem;
  if (info_.stateDir.empty()) throw ExecError{kFileNameError, "no state folder (--state-dir)"};
  std::error_code ec;
  fs::create_directories(info_.stateDir, ec);
  if (ec) throw ExecError{kMassStorageError, "the state folder cannot be made: " + ec.message()};
  return (fs::path(info_.stateDir) / ("saved" + std::to_string(n) + ".stp")).string();
}

}  // namespace scpi
