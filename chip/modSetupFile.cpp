#include "chip/modSetupFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/FileText.h"
#include "base/Notifier.h"
#include "board/ChipReadBack.h"
#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "regmap/FieldSyntax.h"
#include "regmap/Utility.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "usb/clsEZUSB.h"

namespace {

constexpr const char* kHeader = "QD4107 Setup File";
constexpr const char* kVersion = "1.0";

// ---------------------------------------------------------------------------------------------------------------
// Hooks: each may be missing.

void ShowBusy(const SetupFileHooks& h, const std::string& message) {
  if (h.showBusy) h.showBusy(message);
  DoEventsLoop(10);
}
void CloseBusy(const SetupFileHooks& h) {
  if (h.closeBusy) h.closeBusy();
}
void ProgressInit(const SetupFileHooks& h, int min, int max, const std::string& text) {
  if (h.progressInit) h.progressInit(min, max, text);
}
void ProgressSetValue(const SetupFileHooks& h, int value) {
  if (h.progressSetValue) h.progressSetValue(value);
}
void ProgressReset(const SetupFileHooks& h) {
  if (h.progressReset) h.progressReset();
}

// Closes the busy window on every way out.
class BusyWindow {
 public:
  BusyWindow(const SetupFileHooks& h, const std::string& message) : h_(h) { ShowBusy(h_, message); }
  ~BusyWindow() {
    ProgressReset(h_);
    CloseBusy(h_);
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  const SetupFileHooks& h_;
};

// A board taken as connected that is also still on the bus (the USB object looks afresh).
bool BoardConnected(cQD4107EvalBd& bd) { return bd.Connected() && bd.Usb().IsConnected(); }

// ---------------------------------------------------------------------------------------------------------------
// Writing.

// A register address as the file writes it: two upper-case hex digits.
std::string AddressText(int address) { return cbaseDec2HexStr(address, 2); }

void Write(std::ostream& out, std::initializer_list<std::string> fields) { WriteRecord(out, fields); }

// A register value as the files carry it: binary digits only, exactly the register's width (any non-zero number
// of them for a register the map does not know, whose line changes nothing).
bool IsRegisterValue(const std::string& value, int width) {
  if (value.empty() || (width > 0 && value.size() != static_cast<size_t>(width))) return false;
  return value.find_first_not_of("01") == std::string::npos;
}

std::string BinaryDigitsText(int width) {
  return width > 0 ? "a binary number of " + std::to_string(width) + " digits" : "a binary number";
}

std::string HexOfValue(const std::string& value) {
  const int digits = static_cast<int>(std::lround(static_cast<double>(value.size()) / 4.0));
  return cbaseBinStr2Hex(value, digits);
}

// Writes the register lines; with a board, each register is read back from the chip first: the file holds what the
// chip runs, and the user's pending edits stay pending. Returns false (and says why in `problem`) when a register
// cannot be read or holds a value the reader would refuse.
bool WriteRegisterLines(cQD4107EvalBd& bd, bool connected, const SetupFileHooks& h, std::ostream& out,
                        std::string& problem) {
  const int last = bd.RegMapCur().RegCount();
  ProgressInit(h, 0, last, "Saving Register Settings");
  for (int idx = 0; idx <= last; ++idx) {
    const int address = bd.RegMapNew().GetRegAddr(idx);
    ProgressSetValue(h, idx + 1);
    std::string value;
    if (connected) {
      if (!ReadChipKeepingEdits(bd, address, value)) {
        problem = "Register " + AddressText(address) + " could not be read from the evaluation board.";
        return false;
      }
    } else {
      bd.RegMapCur().GetRegValue(address, value);
    }
    int width = 0;
    bd.RegMapCur().GetRegLength(address, width);
    if (!IsRegisterValue(value, width)) {
      problem = "Register " + AddressText(address) + " holds \"" + value + "\", which is not " +
                BinaryDigitsText(width) + ".";
      return false;
    }
    Write(out, {QuoteField(AddressText(address)), QuoteField(value), QuoteField(HexOfValue(value))});
  }
  ProgressReset(h);
  return true;
}

// Writes the settings lines. False (and why in `problem`) for a setting that no number text can carry.
bool WriteSettings(cQD4107EvalBd& bd, std::ostream& out, std::string& problem) {
  const std::pair<const char*, double> reals[] = {{"External Clock:", bd.ExternalClkFreq()},
                                                  {"DAC Rset Value:", bd.DACRset()}};
  for (const auto& [label, value] : reals) {
    if (!std::isfinite(value)) {
      problem = std::string("The \"") + label + "\" setting " + NumberField(value) + " is not a number.";
      return false;
    }
  }
  if (const auto clock = ExternalClockProblem(bd.ExternalClkFreq(), "The \"External Clock:\" setting")) {
    problem = *clock + ".";
    return false;
  }
  Write(out, {QuoteField(""), QuoteField(""), QuoteField("")});
  Write(out, {QuoteField("Other Settings...")});
  Write(out, {QuoteField("External Clock:"), NumberField(bd.ExternalClkFreq())});
  Write(out, {QuoteField("MVal:"), bd.M().ToString()});
  Write(out, {QuoteField("NVal:"), bd.N().ToString()});
  Write(out, {QuoteField("DAC Rset Value:"), NumberField(bd.DACRset())});
  Write(out, {QuoteField("Auto Update:"), BoolField(bd.AutoIOUpdate())});
  Write(out, {QuoteField("PS0 Pin:"), std::to_string(bd.P0())});
  Write(out, {QuoteField("PS1 Pin:"), std::to_string(bd.P1())});
  Write(out, {QuoteField("PS2 Pin:"), std::to_string(bd.P2())});
  Write(out, {QuoteField("Power Down Pin:"), std::to_string(bd.PwrDwnCtl())});
  Write(out, {QuoteField("Reset Pin:"), std::to_string(bd.Reset())});
  return true;
}

void ReportSaveFailure(const std::string& path, const std::string& problem) {
  notifier().MsgBox("The setup file could not be saved:\r\n" + path + "\r\n\r\n" + problem +
                        "\r\n\r\nAny earlier file of that name was left as it was.",
                    "Save Setup File", MsgIcon::Warning);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading.

using Record = std::vector<std::string>;

SetupReadResult Failure(SetupReadStatus status, int line, const std::string& problem) {
  SetupReadResult r;
  r.status = status;
  r.line = line;
  r.problem = problem;
  return r;
}

SetupReadResult Malformed(int line, const std::string& problem) {
  return Failure(SetupReadStatus::Malformed, line, problem);
}

bool ParseHexAddress(const std::string& text, int& address) {
  if (text.empty() || text.size() > 7) return false;
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  address = v;
  return true;
}

// The records of the file with their 1-based line numbers (record i is line i + 1).
class SetupReader {
 public:
  explicit SetupReader(std::istream& in) : records_(ReadRecords(in)) {}

  // Next record; nullptr at the end of the file.
  const Record* Next() { return next_ < records_.size() ? &records_[next_++] : nullptr; }
  // Line of the record last taken (or of the missing one after the end).
  int Line() const { return static_cast<int>(next_); }

 private:
  std::vector<Record> records_;
  size_t next_ = 0;
};

// The hex column only repeats the binary one for the reader of the file; the binary one is what loads. An empty hex
// column says nothing, and a binary value that is no number is refused elsewhere.
bool HexColumnAgrees(const std::string& binary, const std::string& hex) {
  if (hex.empty() || binary.empty() || binary.find_first_not_of("01") != std::string::npos) return true;
  if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
  const auto significant = [](std::string bits) { return bits.erase(0, std::min(bits.find('1'), bits.size())); };
  return significant(cbaseHex2Bin(hex)) == significant(binary);
}

SetupReadResult ReadRegisterLines(SetupReader& r, SetupFileData& data, const cRegMap* registers,
                                  const std::function<void(int)>& onLine, std::vector<SetupWarning>& warnings) {
  for (int n = 1;; ++n) {
    if (onLine) onLine(n);
    const Record* f = r.Next();
    if (f == nullptr) return Malformed(r.Line() + 1, "The file ends inside the register list.");
    if (f->size() >= 2 && (*f)[0].empty() && (*f)[1].empty()) return {};  // the end of the list
    if (f->size() < 3) return Malformed(r.Line(), "The register line ends early.");
    SetupRegLine reg;
    if (!ParseHexAddress((*f)[0], reg.address))
      return Malformed(r.Line(), "The register address \"" + (*f)[0] + "\" is not a hexadecimal number.");
    reg.value = (*f)[1];
    reg.line = r.Line();
    if (!HexColumnAgrees(reg.value, (*f)[2]))
      warnings.push_back({reg.line, "the binary value \"" + reg.value + "\" and the hex value \"" + (*f)[2] +
                                        "\" of register " + (*f)[0] + " disagree; the binary value was used."});
    int width = 0;
    if (registers) registers->GetRegLength(reg.address, width);
    if (registers && !IsRegisterValue(reg.value, width))
      return Malformed(r.Line(), "The value \"" + reg.value + "\" of register " + (*f)[0] + " is not " +
                                     BinaryDigitsText(width) + ".");
    data.registers.push_back(reg);
  }
}

// A modulus value, exact as written. Nothing when the text is no number or beyond the decimal type's range.
std::optional<Decimal> ModulusValue(const std::string& text) {
  try {
    return Decimal::TryParse(text);
  } catch (const DecimalError&) {
    return std::nullopt;
  }
}

// The settings lines, taken by their position; their labels are not checked.
SetupReadResult ReadSettings(SetupReader& r, SetupFileData& data) {
  if (r.Next() == nullptr) return Malformed(r.Line() + 1, "The file ends before its \"Other Settings...\" line.");
  static const char* const kLabels[] = {"External Clock:", "MVal:",    "NVal:",    "DAC Rset Value:", "Auto Update:",
                                        "PS0 Pin:",        "PS1 Pin:", "PS2 Pin:", "Power Down Pin:", "Reset Pin:"};
  constexpr size_t kAutoUpdate = 4;
  constexpr size_t kFirstPin = 5;
  double numbers[std::size(kLabels)] = {};
  for (size_t i = 0; i < std::size(kLabels); ++i) {
    const std::string label = kLabels[i];
    const Record* f = r.Next();
    if (f == nullptr) return Malformed(r.Line() + 1, "The file ends before its \"" + label + "\" line.");
    if (f->size() < 2) return Malformed(r.Line(), "The \"" + label + "\" line has no value.");
    const std::string& v = (*f)[1];
    if (i == kAutoUpdate) {
      const auto b = ParseBoolField(v);
      if (!b) return Malformed(r.Line(), "The \"" + label + "\" value \"" + v + "\" is not #TRUE# or #FALSE#.");
      data.autoIOUpdate = *b;
      continue;
    }
    const auto d = ParseNumberField(v);
    const auto exact = (i == 1 || i == 2) ? ModulusValue(v) : std::optional<Decimal>(Decimal());
    if (!d || !std::isfinite(*d) || !exact)
      return Malformed(r.Line(), "The \"" + label + "\" value \"" + v + "\" is not a number.");
    if (i == 0)
      if (const auto problem = ExternalClockProblem(*d, "The \"" + label + "\" value"))
        return Malformed(r.Line(), *problem + ".");
    numbers[i] = *d;
    if (i == 1) data.m = *exact;
    if (i == 2) data.n = *exact;
    if (i >= kFirstPin) {
      // A pin is one bit: the value rounds (halves to the even neighbour) to 0 or 1, or the line is refused.
      const double level = std::nearbyint(*d);
      if (level != 0.0 && level != 1.0)
        return Malformed(r.Line(), "The \"" + label + "\" value \"" + v + "\" is out of range (0 to 1).");
      int* const pins[] = {&data.p0, &data.p1, &data.p2, &data.pwrDwnCtl, &data.reset};
      *pins[i - kFirstPin] = level == 1.0 ? 1 : 0;
    }
  }
  data.externalClkFreq = numbers[0];
  data.dacRset = numbers[3];
  return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Applying.

// What a load into the chip could not do.
struct ApplyProblems {
  std::vector<int> notWritten;  // registers whose last write failed, in file order
  bool clockNotFirst = false;   // register 1 could not go ahead of the others
  bool pulseLost = false;       // an I/O update pulse did not reach the board
  bool pinsLost = false;        // port A or D did not reach the board

  bool Any() const { return !notWritten.empty() || clockNotFirst || pulseLost || pinsLost; }
};

// One register into the chip. A write that fails leaves RegMapCur as the chip has it and keeps the file's value
// pending in RegMapNew, so the windows blink until it is loaded.
void WriteRegister(cQD4107EvalBd& bd, const SetupRegLine& reg, ApplyProblems& p) {
  std::erase(p.notWritten, reg.address);
  if (bd.SerialLoad(reg.address, reg.value)) return;
  if (bd.RegMapCur().GetRegIdx(reg.address) < 0) return;  // a register the map does not know is skipped
  bd.RegMapNew().SetRegValue(reg.address, reg.value);
  p.notWritten.push_back(reg.address);
}

void PulseIOUpdate(cQD4107EvalBd& bd, ApplyProblems& p) {
  if (!bd.PulseIOUpdate()) p.pulseLost = true;
}

ApplyProblems ApplyRegisters(cQD4107EvalBd& bd, bool connected, const std::vector<SetupRegLine>& regs,
                             const SetupFileHooks& h) {
  ApplyProblems p;
  ProgressInit(h, 0, static_cast<int>(regs.size()) - 1, "Loading...");
  if (connected) {
    // The clock set-up goes first, so that the chip runs on its final clock while the rest is written.
    for (const auto& reg : regs) {
      if (reg.address == 1) {
        WriteRegister(bd, reg, p);
        p.clockNotFirst = !p.notWritten.empty();
        if (!p.clockNotFirst) PulseIOUpdate(bd, p);
        break;
      }
    }
  }
  // The board object sends each register in the bit order the chip really runs: a bit order switched by register 0
  // counts only once its I/O update pulse went out.
  for (size_t j = 0; j < regs.size(); ++j) {
    ProgressSetValue(h, static_cast<int>(j) + 1);
    const auto& reg = regs[j];
    if (connected) {
      WriteRegister(bd, reg, p);
      if (reg.address == 0) PulseIOUpdate(bd, p);
    } else {
      bd.RegMapNew().SetRegValue(reg.address, reg.value);
      bd.RegMapCur().SetRegValue(reg.address, reg.value);
    }
  }
  if (connected) PulseIOUpdate(bd, p);
  ProgressReset(h);
  return p;
}

void ReportApplyProblems(const std::string& path, const ApplyProblems& p) {
  std::string text = "The setup file was not completely loaded into the evaluation board:\r\n" + path + "\r\n";
  if (!p.notWritten.empty()) {
    std::string list;
    for (int address : p.notWritten) list += (list.empty() ? "" : ", ") + AddressText(address);
    text += "\r\nThese registers could not be written and keep their earlier values on the chip: " + list +
            ".\r\nThe chip now holds a mix of earlier values and values from the file; the registers not written "
            "are still to be loaded.\r\n";
  }
  if (p.clockNotFirst)
    text +=
        "\r\nRegister 01 could not be written ahead of the others, so the chip ran on its earlier clock while "
        "they were written.\r\n";
  if (p.pulseLost)
    text += "\r\nAn I/O update pulse did not reach the board: the chip may not run every value written yet.\r\n";
  if (p.pinsLost)
    text += "\r\nThe profile and power-down pins could not be sent to the board; they keep their earlier levels.\r\n";
  notifier().MsgBox(text, "Load Setup File", MsgIcon::Warning);
}

void ApplySettings(cQD4107EvalBd& bd, const SetupFileData& d, const SetupFileHooks& h) {
  bd.SetExternalClkFreq(d.externalClkFreq);
  bd.SetM(d.m);
  bd.SetN(d.n);
  bd.SetDACRset(d.dacRset);
  bd.SetAutoIOUpdate(d.autoIOUpdate);
  if (h.ioUpdateModeLoaded) h.ioUpdateModeLoaded(d.autoIOUpdate);
  bd.SetP0(d.p0);
  bd.SetP1(d.p1);
  bd.SetP2(d.p2);
  bd.SetPwrDwnCtl(d.pwrDwnCtl);
  bd.SetReset(d.reset);
}

}  // namespace

SetupReadResult ReadSetupFile(const std::string& sFilePath, SetupFileData& data, const cRegMap* registers,
                              const std::function<void(int)>& onRegisterLine) {
  const TextFileRead file = ReadTextFile(sFilePath);
  switch (file.status) {
    case TextFileStatus::Ok:
      break;
    case TextFileStatus::NotOpened:
      return Failure(SetupReadStatus::NotOpened, 0, file.problem);
    case TextFileStatus::Directory:
      return Failure(SetupReadStatus::NotOpened, 0, "It is a directory, not a setup file.");
    case TextFileStatus::TooLarge:
      return Malformed(file.line, file.problem);
  }
  std::istringstream in(file.text);
  SetupReader r(in);
  const Record* f = r.Next();
  if (f == nullptr || f->size() != 1 || (*f)[0] != kHeader) return Failure(SetupReadStatus::WrongHeader, r.Line(), {});
  f = r.Next();
  if (f == nullptr || f->size() < 2 || (*f)[1] != kVersion) return Failure(SetupReadStatus::WrongHeader, r.Line(), {});
  for (int i = 0; i < 2; ++i)
    if (r.Next() == nullptr) return Malformed(r.Line() + 1, "The file ends before its register list.");
  SetupFileData read;
  std::vector<SetupWarning> warnings;
  SetupReadResult result = ReadRegisterLines(r, read, registers, onRegisterLine, warnings);
  if (result.status == SetupReadStatus::Ok) result = ReadSettings(r, read);
  if (result.status == SetupReadStatus::Ok) {
    data = std::move(read);
    result.warnings = std::move(warnings);
  }
  return result;
}

bool SaveSetup(cQD4107EvalBd& bd, const std::string& sFilePath, const SetupFileHooks& hooks) {
  BusyWindow busy(hooks, "Saving Setup");
  const bool connected = BoardConnected(bd);
  std::ostringstream text;
  Write(text, {QuoteField(kHeader)});
  Write(text, {QuoteField("Rev."), QuoteField(kVersion)});
  Write(text, {QuoteField("")});
  Write(text, {QuoteField("Addr(Hex)"), QuoteField("Value(Bin)"), QuoteField("Value(Hex)")});
  std::string problem;
  if (!WriteRegisterLines(bd, connected, hooks, text, problem) || !WriteSettings(bd, text, problem) ||
      !ReplaceFileSafely(sFilePath, text.str(), problem)) {
    ReportSaveFailure(sFilePath, problem);
    return false;
  }
  return true;
}

bool LoadSetup(cQD4107EvalBd& bd, const std::string& sFilePath, const SetupFileHooks& hooks) {
  BusyWindow busy(hooks, "Loading Setup");

  SetupFileData data;
  bool progressStarted = false;
  auto onLine = [&](int n) {
    if (!progressStarted) {
      ProgressInit(hooks, 0, bd.RegMapNew().RegCount() - 1, "Reading File....");
      progressStarted = true;
    }
    ProgressSetValue(hooks, n);
  };
  const SetupReadResult read = ReadSetupFile(sFilePath, data, &bd.RegMapCur(), onLine);
  ProgressReset(hooks);
  switch (read.status) {
    case SetupReadStatus::Ok:
      break;
    case SetupReadStatus::WrongHeader:
      return false;
    case SetupReadStatus::NotOpened:
      notifier().MsgBox("The setup file could not be opened:\r\n" + sFilePath + "\r\n\r\n" + read.problem,
                        "Load Setup File", MsgIcon::Warning);
      return false;
    case SetupReadStatus::Malformed:
      notifier().MsgBox("The setup file could not be loaded:\r\n" + sFilePath + "\r\n\r\nLine " +
                            std::to_string(read.line) + ": " + read.problem + "\r\n\r\nNothing was changed.",
                        "Load Setup File", MsgIcon::Warning);
      return false;
  }

  if (!read.warnings.empty()) {
    std::string text = "The setup file was loaded, but some of its lines look wrong:\r\n" + sFilePath + "\r\n";
    for (const SetupWarning& w : read.warnings) text += "\r\n" + w.Text();
    const bool applied = ApplySetup(bd, sFilePath, data, hooks);
    notifier().MsgBox(text, "Load Setup File", MsgIcon::Information);
    return applied;
  }
  return ApplySetup(bd, sFilePath, data, hooks);
}

bool ApplySetup(cQD4107EvalBd& bd, const std::string& sFilePath, const SetupFileData& data,
                const SetupFileHooks& hooks) {
  const bool connected = BoardConnected(bd);
  ApplyProblems problems = ApplyRegisters(bd, connected, data.registers, hooks);
  ApplySettings(bd, data, hooks);
  if (BoardConnected(bd)) {
    // The pin settings just loaded reach the board: port A, then port D. A send that fails leaves its buffer as
    // the board has it.
    const bool portA = bd.WritePortBuffVal(cQD4107EvalBd::kPortA);
    const bool portD = bd.WritePortBuffVal(cQD4107EvalBd::kPortD);
    problems.pinsLost = !portA || !portD;
  }
  if (problems.Any()) {
    ReportApplyProblems(sFilePath, problems);
    return false;
  }
  return true;
}
