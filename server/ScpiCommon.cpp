// The IEEE 488.2 common commands, the SYSTem and STATus subsystems and setup files (MMEMory, *SAV, *RCL).
#include <algorithm>
#include <filesystem>

#include "regmap/ChipRegs.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiTrigger.h"
#include "server/ScpiValues.h"

namespace scpi {

namespace {

constexpr const char* kMaker = "Veltrane";
constexpr const char* kModel = "QD4107 Evaluation Board";
constexpr const char* kScpiVersion = "1999.0";
constexpr int kSavedSetups = 10;  // *SAV 0 to 9

Handler NoParams(std::function<void(Call&)> f) {
  return [f](Call& c) {
    ExpectCount(c.Params(), 0, 0);
    f(c);
  };
}

void Identify(Call& c) {
  std::string firmware = c.chip.Firmware();
  if (firmware.empty()) firmware = "unknown";
  c.answer = std::string(kMaker) + "," + kModel + ",SLOT" + std::to_string(c.chip.Slot()) + "-" + c.chip.Device() +
             "," + "FW" + firmware + "-SW" + c.instrument.Info().softwareVersion;
}

uint8_t Mask(const Call& c) {
  ExpectCount(c.Params(), 1, 1);
  return static_cast<uint8_t>(Whole(c.Params()[0], 0, 255, 0));
}

// *RST: the chip reset as the Reset button sends it (the chip's registers to their defaults, the ramp registers kept,
// as the chip keeps them), then the output off and the trigger system in its reset state, as the standard has it.
void Reset(Call& c) {
  c.instrument.Trigger().Reset();
  c.chip.Reset();
  c.chip.SetControlFields({{kFieldDACPowerDown, 1}});
  c.instrument.UpdateConditions(true);
}

// What loaded but looks wrong is told as the tool and the program tell it, one queue entry a line.
void Load(Call& c, const std::string& path) {
  c.instrument.Trigger().Stop();
  for (const std::string& warning : c.chip.LoadSetup(path)) c.status.Push({kSetupFileWarning, warning});
  c.instrument.UpdateConditions(true);
}

void LoadState(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  Load(c, c.instrument.SetupPath(Name(c.Params()[0]), true));
}

void StoreState(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  c.chip.SaveSetup(c.instrument.SetupPath(Name(c.Params()[0]), false));
}

int SavedSetup(const Call& c) {
  ExpectCount(c.Params(), 1, 1);
  return static_cast<int>(Whole(c.Params()[0], 0, kSavedSetups - 1, 0));
}

void Recall(Call& c) {
  const int n = SavedSetup(c);
  const std::string path = c.instrument.StatePath(n);
  if (!std::filesystem::exists(path)) throw ExecError{kFileNameNotFound, "nothing saved in " + std::to_string(n)};
  Load(c, path);
}

// MMEMory:CATalog?: the bytes the setup folder's files take, the bytes free, and "name,,size" for each file.
void Catalog(Call& c) {
  namespace fs = std::filesystem;
  ExpectCount(c.Params(), 0, 0);
  if (c.instrument.Info().setupDir.empty()) throw ExecError{kFileNameError, "no setup folder (--setup-dir)"};
  std::error_code ec;
  std::vector<std::pair<std::string, uintmax_t>> files;
  for (const fs::directory_entry& e : fs::directory_iterator(c.instrument.Info().setupDir, ec))
    if (e.is_regular_file(ec)) files.push_back({e.path().filename().string(), e.file_size(ec)});
  if (ec) throw ExecError{kMassStorageError, "the setup folder cannot be read: " + ec.message()};
  std::sort(files.begin(), files.end());
  uintmax_t used = 0;
  std::string entries;
  for (const auto& [name, size] : files) {
    used += size;
    std::string quoted;
    for (const char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    entries += ",\"" + quoted + ",," + std::to_string(size) + "\"";
  }
  const fs::space_info space = fs::space(c.instrument.Info().setupDir, ec);
  c.answer = std::to_string(used) + "," + std::to_string(ec ? 0 : space.available) + entries;
}

// SYSTem:HELP:HEADers?: every header of the table the commands are dispatched on, one a line ("/qonly/" for a query
// without a setting, "/nquery/" for a setting without a query), as a definite length block.
void Headers(Call& c) {
  std::string text;
  for (const CommandEntry& e : c.instrument.Commands())
    text += e.pattern.Text() + (!e.set ? "/qonly/" : !e.query ? "/nquery/" : "") + "\n";
  const std::string length = std::to_string(text.size());
  c.answer = "#" + std::to_string(length.size()) + length + text;
}

// STATus:OPERation and STATus:QUEStionable: events (cleared by reading), condition, enable mask and transition
// filters. The questionable condition reads the PLL's lock flag first.
void AddStatusRegister(std::vector<CommandEntry>& t, const std::string& name, StatusRegister Status::*reg,
                       bool readPll) {
  const auto current = [reg, readPll](Call& c) -> StatusRegister& {
    c.instrument.UpdateConditions(readPll);
    return c.status.*reg;
  };
  const auto mask = [reg](uint16_t StatusRegister::*field) {
    return CommandEntry{Pattern(""),
                        [reg, field](Call& c) {
                          ExpectCount(c.Params(), 1, 1);
                          (c.status.*reg).*field =
                              static_cast<uint16_t>(Whole(c.Params()[0], 0, StatusRegister::kAll, 0));
                        },
                        NoParams([reg, field](Call& c) { c.answer = std::to_string((c.status.*reg).*field); })};
  };
  const std::string root = "STATus:" + name;
  t.push_back({Pattern(root + "[:EVENt]"), nullptr,
               NoParams([current](Call& c) { c.answer = std::to_string(current(c).ReadEvent()); })});
  t.push_back({Pattern(root + ":CONDition"), nullptr,
               NoParams([current](Call& c) { c.answer = std::to_string(current(c).condition); })});
  for (const auto& [node, field] :
       {std::pair{":ENABle", &StatusRegister::enable}, std::pair{":PTRansition", &StatusRegister::positive},
        std::pair{":NTRansition", &StatusRegister::negative}}) {
    CommandEntry e = mask(field);
    e.pattern = Pattern(root + node);
    t.push_back(std::move(e));
  }
}

void AddStatusCommands(std::vector<CommandEntry>& t) {
  AddStatusRegister(t, "OPERation", &Status::operation, false);
  AddStatusRegister(t, "QUEStionable", &Status::questionable, true);
  t.push_back({Pattern("STATus:PRESet"), NoParams([](Call& c) {
                 c.status.operation.Preset();
                 c.status.questionable.Preset();
               }),
               nullptr});
}

}  // namespace

void AddCommonCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("*IDN"), nullptr, NoParams(Identify)});
  t.push_back({Pattern("*RST"), NoParams(Reset), nullptr});
  t.push_back({Pattern("*CLS"), NoParams([](Call& c) { c.status.Clear(); }), nullptr});
  t.push_back({Pattern("*ESE"), [](Call& c) { c.status.SetEventEnable(Mask(c)); },
               NoParams([](Call& c) { c.answer = std::to_string(c.status.EventEnable()); })});
  t.push_back({Pattern("*ESR"), nullptr, NoParams([](Call& c) { c.answer = std::to_string(c.status.ReadEvents()); })});
  t.push_back({Pattern("*SRE"), [](Call& c) { c.status.SetServiceEnable(Mask(c)); },
               NoParams([](Call& c) { c.answer = std::to_string(c.status.ServiceEnable()); })});
  t.push_back({Pattern("*STB"), nullptr, NoParams([](Call& c) {
                 c.instrument.UpdateConditions(true);
                 c.answer = std::to_string(c.status.StatusByte());
               })});
  // Commands run to their end before the next one starts: every operation is complete when *OPC is read.
  t.push_back({Pattern("*OPC"), NoParams([](Call& c) { c.status.SetEvent(Status::kOperationComplete); }),
               NoParams([](Call& c) { c.answer = "1"; })});
  t.push_back({Pattern("*WAI"), NoParams([](Call&) {}), nullptr});
  t.push_back({Pattern("*TST"), nullptr, NoParams([](Call& c) { c.answer = c.chip.SelfTest() ? "0" : "1"; })});
  t.push_back({Pattern("*OPT"), nullptr, NoParams([](Call& c) { c.answer = "0"; })});
  t.push_back({Pattern("*SAV"), [](Call& c) { c.chip.SaveSetup(c.instrument.StatePath(SavedSetup(c))); }, nullptr});
  t.push_back({Pattern("*RCL"), Recall, nullptr});

  t.push_back(
      {Pattern("SYSTem:ERRor[:NEXT]"), nullptr, NoParams([](Call& c) { c.answer = c.status.Pop().Response(); })});
  t.push_back(
      {Pattern("SYSTem:ERRor:COUNt"), nullptr, NoParams([](Call& c) { c.answer = std::to_string(c.status.Count()); })});
  t.push_back({Pattern("SYSTem:VERSion"), nullptr, NoParams([](Call& c) { c.answer = kScpiVersion; })});
  t.push_back({Pattern("SYSTem:HELP:HEADers"), nullptr, NoParams(Headers)});
  AddStatusCommands(t);

  t.push_back({Pattern("MMEMory:LOAD:STATe"), LoadState, nullptr});
  t.push_back({Pattern("MMEMory:STORe:STATe"), StoreState, nullptr});
  t.push_back({Pattern("MMEMory:CATalog"), nullptr, Catalog});
}

}  // namespace scpi
