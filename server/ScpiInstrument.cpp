#include "server/ScpiInstrument.h"

#include <filesystem>

#include "server/ScpiErrors.h"

namespace scpi {

int Call::Suffix(size_t n, int def, int min, int max) const {
  const int v = n < suffixes.size() && suffixes[n] ? *suffixes[n] : def;
  if (v < min || v > max) throw ExecError{kHeaderSuffixOutOfRange, std::to_string(min) + " to " + std::to_string(max)};
  return v;
}

Instrument::Instrument(ScpiChip& chip, InstrumentInfo info) : chip_(chip), info_(std::move(info)) {
  AddCommonCommands(commands_);
  AddSourceCommands(commands_);
  AddRawCommands(commands_);
}

std::optional<std::string> Instrument::Execute(std::string_view line, Status& status) {
  std::vector<std::string> answers;
  for (const Unit& unit : ParseMessage(line)) {
    if (!unit.command) {
      status.Push(unit.error);
      continue;
    }
    Run(*unit.command, status, answers);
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
    try {
      handler(call);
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

}  // namespace scpi
