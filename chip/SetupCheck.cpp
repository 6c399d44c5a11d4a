#include "chip/SetupCheck.h"

#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"

namespace {

[[noreturn]] void BadFile(const std::string& message, int line = 0) {
  throw OpError(ErrorKind::BadFile, message, {.line = line});
}

std::string At(const std::string& name, int line) { return name + ": line " + std::to_string(line) + ": "; }

}  // namespace

CheckedSetup ValidateSetupFile(const std::string& path, const std::string& defFilePath) {
  CheckedSetup setup;
  setup.name = path == "-" ? "standard input" : path;
  const std::string& name = setup.name;
  const SetupReadResult read = ReadSetupFile(path, setup.data);
  switch (read.status) {
    case SetupReadStatus::Ok:
      break;
    case SetupReadStatus::NotOpened:
      BadFile(name + ": cannot be opened: " + read.problem);
    case SetupReadStatus::WrongHeader:
      BadFile(At(name, read.line) + "not a setup file of version 1.0 (\"QD4107 Setup File\", \"Rev.\", \"1.0\")",
              read.line);
    case SetupReadStatus::Malformed:
      BadFile(At(name, read.line) + read.problem, read.line);
  }
  cRegMap map;
  if (!map.OpenRegMapDefFile(defFilePath))
    throw OpError(ErrorKind::Failure, "the register map definition file " + defFilePath + " cannot be read");
  for (const SetupRegLine& reg : setup.data.registers) {
    const int width = RegisterWidth(map, reg.address);
    if (width == 0)
      BadFile(
          At(name, reg.line) + "register address " + cbaseDec2HexStr(reg.address, 2) + " is not in the register map",
          reg.line);
    if (static_cast<int>(reg.value.size()) != width || reg.value.find_first_not_of("01") != std::string::npos)
      BadFile(At(name, reg.line) + "the value \"" + Shown(reg.value) + "\" of " + RegisterLabel(map, reg.address) +
                  " is not " + std::to_string(width) + " binary digits",
              reg.line);
  }
  setup.warnings = read.warnings;
  return setup;
}

std::string WarningLine(const CheckedSetup& setup, const SetupWarning& warning) {
  return At(setup.name, warning.line) + warning.text;
}
