#include "tools/CtlCommands.h"

#include <algorithm>
#include <cstdio>

#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "chip/modSetupFile.h"
#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "tools/CtlErrors.h"
#include "tools/CtlValues.h"
#include "usb/BoardClaim.h"

namespace {

constexpr double kMaxSysClkMHz = 250;  // the fastest system clock the chip runs at

nlohmann::ordered_json BoardJson(CtlBoard& b) {
  return {{"slot", b.Slot()}, {"device", b.Device()}, {"identity", b.Identity()}};
}

std::string BoardLine(CtlBoard& b) { return "board " + std::to_string(b.Slot()) + " (" + b.Device() + ")"; }

nlohmann::ordered_json RegisterJson(cRegMap& map, int address, const std::string& bits) {
  std::string name;
  map.GetRegName(map.GetRegIdx(address), name);
  return {{"name", name},
          {"address", address},
          {"width", static_cast<int>(bits.size())},
          {"hex", HexOfBits(bits)},
          {"bin", bits}};
}

int Width(cRegMap& map, int address) {
  int width = 0;
  map.GetRegLength(address, width);
  return width;
}

std::string NewValue(CtlBoard& b, int address) {
  std::string v;
  b.Board().RegMapNew().GetRegValue(address, v);
  return v;
}

}  // namespace

CtlReport CmdList(clsEZUSB& usb, bool simulated) {
  CtlReport r;
  r.json["command"] = "list";
  r.json["boards"] = nlohmann::ordered_json::array();
  const std::vector<CtlBoardInfo> boards = ListBoards(usb, 0);
  // The device column holds the name as the program shows it, "(simulated)" included.
  size_t width = 9;
  for (const CtlBoardInfo& b : boards) width = std::max(width, usb.ShownName(b.device).size() + 2);
  r.lines.push_back(Padded("slot", 6) + Padded("device", width) + Padded("firmware", 10) + "owner");
  for (const CtlBoardInfo& b : boards) {
    r.json["boards"].push_back(
        {{"slot", b.slot},
         {"device", b.device},
         {"simulated", usb.Backend().Simulated()},
         {"firmware", b.firmware},
         {"owner", b.owner},
         {"owner_id", b.ownerId},
         {"owner_text", b.ownerText},
         {"owner_name", b.ownerName.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(b.ownerName)}});
    std::string owner = b.owner;
    if (b.owner == "other" || b.owner == "not_running") owner = "instance " + ShownOwner(b);
    if (b.ownerText == "NA") owner = "unknown (firmware before 0.3)";
    if (b.ownerText == "ENA") owner = "unknown (cannot be read)";
    r.lines.push_back(Padded(std::to_string(b.slot), 6) + Padded(usb.ShownName(b.device), width) +
                      Padded(b.firmware, 10) + owner);
  }
  // A board on the bus that this user may not open is not listed: say so, with the fix.
  const std::string access = AccessProblemText(usb);
  r.json["access_problem"] = access.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(access);
  if (!access.empty()) r.lines.push_back(access);
  // An empty list alone cannot tell a script why there is no board.
  std::string none;
  if (r.json["boards"].empty())
    none = !access.empty() ? "no board this user may open (see access_problem)"
           : simulated     ? "no simulated board: --sim=N makes N of them"
                           : "no board on the USB bus: is one plugged in and powered?";
  r.json["no_board_reason"] = none.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(none);
  if (!none.empty() && access.empty()) r.lines.push_back(none);
  return r;
}

CtlReport CmdRead(CtlBoard& b, const std::vector<std::string>& registers, bool binary) {
  cRegMap& map = b.Board().RegMapCur();
  std::vector<int> addresses;
  for (const std::string& reg : registers) addresses.push_back(FindRegister(map, reg));
  if (registers.empty())
    for (int i = 0; i <= map.RegCount(); ++i) addresses.push_back(map.GetRegAddr(i));
  CtlReport r;
  r.json["command"] = "read";
  r.json["board"] = BoardJson(b);
  r.notes.push_back("read from " + BoardLine(b));
  r.json["registers"] = nlohmann::ordered_json::array();
  for (const int address : addresses) {
    const std::string bits = b.ReadRegister(address);
    const auto reg = RegisterJson(map, address, bits);
    r.json["registers"].push_back(reg);
    r.lines.push_back(Padded(reg["name"].get<std::string>(), 10) + "0x" + cbaseDec2HexStr(address, 2) + "  " +
                      Padded(std::to_string(bits.size()), 4) + (binary ? bits : "0x" + HexOfBits(bits)));
  }
  return r;
}

CtlReport CmdWrite(CtlBoard& b, const std::string& reg, const std::string& value, bool noUpdate) {
  cRegMap& map = b.Board().RegMapCur();
  const int address = FindRegister(map, reg);
  const std::string bits = ParseRegisterValue(value, Width(map, address), RegisterLabel(map, address));
  const bool ok = WriteRegister(b.Board(), address, bits, !noUpdate);
  b.CheckTransfers("writing " + RegisterLabel(map, address));
  if (!ok) throw CtlError(kExitTransfer, RegisterLabel(map, address) + " could not be written");
  CtlReport r;
  r.json["command"] = "write";
  r.json["board"] = BoardJson(b);
  r.notes.push_back("written to " + BoardLine(b));
  r.json["register"] = RegisterJson(map, address, bits);
  r.json["io_update"] = !noUpdate;
  r.lines.push_back(RegisterLabel(map, address) + " = 0x" + HexOfBits(bits) + " on " + BoardLine(b) +
                    (noUpdate ? ", I/O update not pulsed" : ", I/O update pulsed"));
  return r;
}

uint32_t ToneWord(const std::string& mhzText, double sysClk) {
  const double mhz = ParseNumberArg(mhzText, "frequency");
  if (!(sysClk > 0))
    throw CtlError(kExitBadValue, "the system clock is " + Number(sysClk) + " MHz: no frequency can be set");
  const std::string range = "0 to " + FormatFreq(MaxToneMHz(sysClk), kToneFTWBits, sysClk) +
                            " MHz (below the system clock of " + Number(sysClk) + " MHz)";
  // The word is the exact quotient of the text as written, not of its 15-digit double.
  const auto word = mhz >= 0 && mhz < sysClk ? ExactToneWord(mhzText, sysClk, kToneFTWBits) : std::nullopt;
  if (!word || *word >= (uint64_t{1} << kToneFTWBits))
    throw CtlError(kExitBadValue, "frequency " + mhzText + " MHz is out of range: " + range);
  return static_cast<uint32_t>(*word);
}

// A tone on a clock the chip does not run at is no tone: refused before anything is written.
void CheckClock(const std::string& reg1, double sysClk, double extClk) {
  const bool bypassed = FieldOf(reg1, kFieldPLLBypass) != 0;
  const bool locked = FieldOf(reg1, kFieldPLLLock) != 0;
  std::string problem;
  if (!bypassed && !locked)
    problem = "the PLL is not locked: it cannot make a system clock of " + Number(sysClk) +
              " MHz from the external clock of " + Number(extClk) + " MHz";
  else if (sysClk > kMaxSysClkMHz)
    problem = "the system clock of " + Number(sysClk) + " MHz is above the chip's " + Number(kMaxSysClkMHz) + " MHz";
  if (!problem.empty()) throw CtlError(kExitClock, problem + "; nothing was written (--no-clock-check writes anyway)");
}

int PhaseWord(const std::string& degText) {
  const std::optional<int> pow = TonePOWFor(ParseNumberArg(degText, "phase"));
  if (!pow) throw CtlError(kExitBadValue, "phase " + degText + " degrees is out of range: 0 to 359.978 degrees");
  return *pow;
}

CtlReport CmdTone(CtlBoard& b, const ToneArgs& args) {
  cQD4107EvalBd& bd = b.Board();
  std::optional<int> profile;
  if (args.profile) profile = ParseWholeArg(*args.profile, 0, 7, "profile");
  // The system clock the chip runs on now: register 1 as the chip has it, and the external clock.
  const std::string pll = b.ReadRegister(kRegCFR2);
  const double sysClk = bd.SysClk();
  const uint32_t ftw = ToneWord(args.mhz, sysClk);
  if (!args.noClockCheck) CheckClock(pll, sysClk, bd.ExternalClkFreq());
  std::optional<int> pow;
  if (args.phase) pow = PhaseWord(*args.phase);

  const int target = profile ? ProfileReg(*profile) : kRegFTW;
  // What the window holds before its LOAD: the chip's registers with the new words in them.
  for (const int reg : profile ? std::vector<int>{target} : std::vector<int>{kRegFTW, kRegPOW, kRegASF})
    b.ReadRegister(reg);
  const bool ok =
      profile ? SetProfileTone(bd, *profile, ftw, pow, !args.noUpdate) : SetTone(bd, ftw, pow, !args.noUpdate);
  b.CheckTransfers("setting the tone in " + RegisterLabel(bd.RegMapCur(), target));
  if (!ok) throw CtlError(kExitTransfer, RegisterLabel(bd.RegMapCur(), target) + " could not be written");
  if (!pow)
    pow = static_cast<int>(profile ? FieldOf(NewValue(b, target), kFieldProfilePOW)
                                   : FieldOf(NewValue(b, kRegPOW), kFieldTonePOW));

  const std::string exact = ExactFrequencyText(ftw, sysClk, kToneFTWBits);
  cRegMap& map = bd.RegMapCur();
  CtlReport r;
  r.json["command"] = "tone";
  r.json["board"] = BoardJson(b);
  r.json["register"] = RegisterJson(map, target, NewValue(b, target));
  r.json["profile"] = profile ? nlohmann::ordered_json(*profile) : nlohmann::ordered_json(nullptr);
  r.json["external_clock_mhz"] = bd.ExternalClkFreq();
  r.json["system_clock_mhz"] = sysClk;
  const bool bypassed = FieldOf(pll, kFieldPLLBypass) != 0;
  r.json["pll_bypassed"] = bypassed;
  r.json["pll_locked"] = FieldOf(pll, kFieldPLLLock) != 0;
  r.json["ftw"] = ftw;
  r.json["frequency_mhz"] = CalcFout(Decimal(ftw), sysClk, kToneFTWBits).ToDouble();
  r.json["frequency_mhz_exact"] = exact;
  r.json["pow"] = *pow;
  r.json["phase_deg"] = CalcPhaseDeg(*pow);
  r.json["phase_deg_exact"] = ExactPhaseText(*pow);
  r.json["io_update"] = !args.noUpdate;
  r.lines = {
      "board         " + std::to_string(b.Slot()) + " (" + b.Device() + ")",
      "register      " + RegisterLabel(map, target),
      "system clock  " + Number(sysClk) + " MHz (external clock " + Number(bd.ExternalClkFreq()) + " MHz, PLL " +
          (bypassed                           ? "bypassed"
           : r.json["pll_locked"].get<bool>() ? "locked"
                                              : "not locked") +
          ")",
      "tuning word   " + std::to_string(ftw) + " (0x" + WordHex(static_cast<long long>(ftw), 8) + ")",
      "frequency     " + exact + " MHz",
      "phase word    " + std::to_string(*pow) + " (" + ExactPhaseText(*pow) + " degrees)",
      args.noUpdate ? "I/O update    not pulsed" : "I/O update    pulsed",
  };
  return r;
}

CheckedSetup ValidateSetupFile(const std::string& path, const std::string& defFilePath) {
  CheckedSetup setup;
  setup.name = path == "-" ? "standard input" : path;
  const std::string& name = setup.name;
  const SetupReadResult read = ReadSetupFile(path, setup.data);
  switch (read.status) {
    case SetupReadStatus::Ok:
      break;
    case SetupReadStatus::NotOpened:
      throw CtlError(kExitBadFile, name + ": cannot be opened: " + read.problem);
    case SetupReadStatus::WrongHeader:
      throw CtlError(kExitBadFile, name + ": line " + std::to_string(read.line) +
                                       ": not a setup file of version 1.0 (\"QD4107 Setup File\", \"Rev.\", \"1.0\")");
    case SetupReadStatus::Malformed:
      throw CtlError(kExitBadFile, name + ": line " + std::to_string(read.line) + ": " + read.problem);
  }
  cRegMap map;
  if (!map.OpenRegMapDefFile(defFilePath))
    throw CtlError(kExitFailure, "the register map definition file " + defFilePath + " cannot be read");
  for (const SetupRegLine& reg : setup.data.registers) {
    const std::string at = name + ": line " + std::to_string(reg.line) + ": ";
    int width = 0;
    if (!map.GetRegLength(reg.address, width))
      throw CtlError(kExitBadFile,
                     at + "register address " + cbaseDec2HexStr(reg.address, 2) + " is not in the register map");
    if (static_cast<int>(reg.value.size()) != width || reg.value.find_first_not_of("01") != std::string::npos)
      throw CtlError(kExitBadFile, at + "the value \"" + reg.value + "\" of " + RegisterLabel(map, reg.address) +
                                       " is not " + std::to_string(width) + " binary digits");
  }
  // "Line 7: ..." as the program's message box says it.
  for (const std::string& w : read.warnings) setup.warnings.push_back(name + ": l" + w.substr(1));
  return setup;
}

CtlReport CmdSetupLoad(CtlBoard& b, const CheckedSetup& setup) {
  const std::string& path = setup.name;
  const bool ok = ApplySetup(b.Board(), path, setup.data);
  b.CheckTransfers("loading the setup file " + path + ": the board may hold part of it");
  if (!ok) {
    const auto messages = b.Messages();
    throw CtlError(kExitBadFile, messages.empty() ? path + ": not loaded" : messages.back());
  }
  CtlReport r;
  r.json["command"] = "setup load";
  r.json["board"] = BoardJson(b);
  r.json["file"] = path;
  r.json["warnings"] = setup.warnings;
  for (const std::string& w : setup.warnings) r.warnings.push_back("warning: " + w);
  r.lines.push_back("setup " + path + " loaded into " + BoardLine(b));
  return r;
}

CtlReport CmdSetupSave(CtlBoard& b, const std::string& path) {
  const bool ok = SaveSetup(b.Board(), path);
  b.CheckTransfers("reading the chip for " + path + " (the file was not written)");
  if (!ok) {
    const auto messages = b.Messages();
    throw CtlError(kExitBadFile, messages.empty() ? path + ": not written" : messages.back());
  }
  CtlReport r;
  r.json["command"] = "setup save";
  r.json["board"] = BoardJson(b);
  r.json["file"] = path;
  r.lines.push_back("setup of " + BoardLine(b) + " saved to " + path);
  return r;
}

CtlReport CmdReset(CtlBoard& b) {
  b.Board().PulseReset();
  b.CheckTransfers("pulsing reset");
  CtlReport r;
  r.json["command"] = "reset";
  r.json["board"] = BoardJson(b);
  r.lines.push_back(BoardLine(b) + " reset");
  return r;
}

CtlReport CmdUpdate(CtlBoard& b) {
  b.PulseIOUpdate();
  CtlReport r;
  r.json["command"] = "update";
  r.json["board"] = BoardJson(b);
  r.lines.push_back("I/O update pulsed on " + BoardLine(b));
  return r;
}
