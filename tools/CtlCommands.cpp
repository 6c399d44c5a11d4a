#include "tools/CtlCommands.h"

#include <algorithm>
#include <cstdio>

#include "board/cQD4107EvalBd.h"
#include "chip/NumberReader.h"
#include "chip/NumberText.h"
#include "chip/RegisterText.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "session/SessionOps.h"
#include "tools/CtlValues.h"
#include "usb/BoardClaim.h"

namespace {

nlohmann::ordered_json BoardJson(BoardSession& b) {
  return {{"slot", b.Slot()}, {"device", b.Device()}, {"identity", b.Identity()}};
}

nlohmann::ordered_json RegisterJson(cRegMap& map, int address, const std::string& bits) {
  std::string name;
  map.GetRegName(map.GetRegIdx(address), name);
  return {{"name", name},
          {"address", address},
          {"width", static_cast<int>(bits.size())},
          {"hex", HexOfBits(bits)},
          {"bin", bits}};
}

}  // namespace

CtlReport CmdList(clsEZUSB& usb, bool simulated) {
  CtlReport r;
  r.json["command"] = "list";
  r.json["boards"] = nlohmann::ordered_json::array();
  const std::vector<BoardInfo> boards = ListBoards(usb, 0);
  // The device column holds the name as the program shows it, "(simulated)" included.
  size_t width = 9;
  for (const BoardInfo& b : boards) width = std::max(width, usb.ShownName(b.device).size() + 2);
  r.lines.push_back(Padded("slot", 6) + Padded("device", width) + Padded("firmware", 10) + "owner");
  for (const BoardInfo& b : boards) {
    r.json["boards"].push_back({{"slot", b.slot},
                                {"device", b.device},
                                {"simulated", usb.Backend().Simulated()},
                                {"firmware", b.firmware},
                                {"owner", OwnerKindName(b.kind)},
                                {"owner_id", b.OwnerId()},
                                {"owner_text", b.owner.text},
                                {"owner_name", b.owner.name.empty() ? nlohmann::ordered_json(nullptr)
                                                                    : nlohmann::ordered_json(b.owner.name)}});
    std::string owner = OwnerKindName(b.kind);
    if (b.kind == OwnerKind::Other || b.kind == OwnerKind::NotRunning) owner = "instance " + OwnerText(b.owner);
    if (b.owner.text == "NA") owner = "unknown (firmware before 0.3)";
    if (b.owner.text == "ENA") owner = "unknown (cannot be read)";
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

CtlReport CmdRead(BoardSession& b, const std::vector<std::string>& registers, bool binary) {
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
    const std::string bits = ReadRegisterOp(b, address);
    const auto reg = RegisterJson(map, address, bits);
    r.json["registers"].push_back(reg);
    r.lines.push_back(Padded(reg["name"].get<std::string>(), 10) + "0x" + cbaseDec2HexStr(address, 2) + "  " +
                      Padded(std::to_string(bits.size()), 4) + (binary ? bits : "0x" + HexOfBits(bits)));
  }
  return r;
}

CtlReport CmdWrite(BoardSession& b, const std::string& reg, const std::string& value, bool noUpdate) {
  cRegMap& map = b.Board().RegMapCur();
  const int address = FindRegister(map, reg);
  const std::string bits = ParseRegisterValue(value, RegisterWidth(map, address), RegisterLabel(map, address));
  WriteRegisterOp(b, address, bits, !noUpdate);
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

CtlReport CmdTone(BoardSession& b, const ToneArgs& args) {
  ToneRequest request;
  request.mhz = ReadQuantity(args.mhz, Quantity::Frequency, 6, "frequency");
  if (args.phase) request.deg = ReadQuantity(*args.phase, Quantity::Phase, 0, "phase");
  if (args.profile) request.profile = ReadWhole(*args.profile, 0, 7, "profile");
  request.ioUpdate = !args.noUpdate;
  request.checkClock = !args.noClockCheck;
  const ToneResult t = SetToneOp(b, request);

  cRegMap& map = b.Board().RegMapCur();
  CtlReport r;
  r.json["command"] = "tone";
  r.json["board"] = BoardJson(b);
  r.json["register"] = RegisterJson(map, t.reg, t.regBits);
  r.json["profile"] = t.profile ? nlohmann::ordered_json(*t.profile) : nlohmann::ordered_json(nullptr);
  r.json["external_clock_mhz"] = t.extClockMHz;
  r.json["system_clock_mhz"] = t.sysClockMHz;
  r.json["pll_bypassed"] = t.pllBypassed;
  r.json["pll_locked"] = t.pllLocked;
  r.json["ftw"] = t.ftw;
  r.json["frequency_mhz"] = CalcFout(Decimal(t.ftw), t.sysClockMHz, kToneFTWBits).ToDouble();
  r.json["frequency_mhz_exact"] = t.frequencyExact;
  r.json["pow"] = t.pow;
  r.json["phase_deg"] = CalcPhaseDeg(t.pow);
  r.json["phase_deg_exact"] = t.phaseExact;
  r.json["io_update"] = t.ioUpdate;
  r.lines = {
      "board         " + std::to_string(b.Slot()) + " (" + b.Device() + ")",
      "register      " + RegisterLabel(map, t.reg),
      "system clock  " + Text15(t.sysClockMHz) + " MHz (external clock " + Text15(t.extClockMHz) + " MHz, PLL " +
          (t.pllBypassed ? "bypassed"
           : t.pllLocked ? "locked"
                         : "not locked") +
          ")",
      "tuning word   " + std::to_string(t.ftw) + " (0x" + WordHex(static_cast<long long>(t.ftw), 8) + ")",
      "frequency     " + t.frequencyExact + " MHz",
      "phase word    " + std::to_string(t.pow) + " (" + t.phaseExact + " degrees)",
      args.noUpdate ? "I/O update    not pulsed" : "I/O update    pulsed",
  };
  return r;
}

CtlReport CmdModulus(BoardSession& b, const std::string& m, const std::string& n, bool noUpdate) {
  const ModulusFields f = SetModulusOp(b, m, n, true, !noUpdate);
  const auto [M, N] = ReadModulusPair(m, n);
  CtlReport r;
  r.json["command"] = "modulus";
  r.json["board"] = BoardJson(b);
  r.json["m"] = M.ToString();
  r.json["n"] = N.ToString();
  r.json["base_ftw"] = f.bftw;
  r.json["limit"] = f.limit;
  r.json["step"] = f.step;
  r.json["io_update"] = !noUpdate;
  r.lines = {"board         " + std::to_string(b.Slot()) + " (" + b.Device() + ")",
             "ratio         " + M.ToString() + " / " + N.ToString(),
             "base FTW      " + std::to_string(f.bftw) + " (0x" + ModulusFieldHex(f.bftw) + ")",
             "limit         " + std::to_string(f.limit) + " (0x" + ModulusFieldHex(f.limit) + ")",
             "step          " + std::to_string(f.step) + " (0x" + ModulusFieldHex(f.step) + ")",
             noUpdate ? "I/O update    not pulsed" : "I/O update    pulsed"};
  return r;
}

CtlReport CmdSetupLoad(BoardSession& b, const CheckedSetup& setup) {
  const std::string& path = setup.name;
  const std::vector<SetupWarning> warnings = LoadSetupOp(b, setup);
  CtlReport r;
  r.json["command"] = "setup load";
  r.json["board"] = BoardJson(b);
  r.json["file"] = path;
  r.json["warnings"] = nlohmann::ordered_json::array();
  for (const SetupWarning& w : warnings) {
    r.json["warnings"].push_back(WarningLine(setup, w));
    r.warnings.push_back("warning: " + WarningLine(setup, w));
  }
  r.lines.push_back("setup " + path + " loaded into " + BoardLine(b));
  return r;
}

CtlReport CmdSetupSave(BoardSession& b, const std::string& path) {
  SaveSetupOp(b, path);
  CtlReport r;
  r.json["command"] = "setup save";
  r.json["board"] = BoardJson(b);
  r.json["file"] = path;
  r.lines.push_back("setup of " + BoardLine(b) + " saved to " + path);
  return r;
}

CtlReport CmdProfile(BoardSession& b, const std::string& profile) {
  const bool select = !profile.empty();
  if (select) SelectProfileOp(b, ReadWhole(profile, 0, 7, "profile"));
  const int active = ActiveProfileOp(b);
  CtlReport r;
  r.json["command"] = "profile";
  r.json["board"] = BoardJson(b);
  r.json["profile"] = active;
  r.json["selected"] = select;
  r.lines.push_back((select ? "profile " + std::to_string(active) + " selected on "
                            : "profile " + std::to_string(active) + " active on ") +
                    BoardLine(b));
  return r;
}

CtlReport CmdReset(BoardSession& b) {
  ResetOp(b);
  CtlReport r;
  r.json["command"] = "reset";
  r.json["board"] = BoardJson(b);
  r.lines.push_back(BoardLine(b) + " reset");
  return r;
}

CtlReport CmdUpdate(BoardSession& b) {
  IOUpdateOp(b);
  CtlReport r;
  r.json["command"] = "update";
  r.json["board"] = BoardJson(b);
  r.lines.push_back("I/O update pulsed on " + BoardLine(b));
  return r;
}
