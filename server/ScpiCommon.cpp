// The IEEE 488.2 common commands, the SYSTem subsystem and setup files (MMEMory).
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiValues.h"

namespace scpi {

namespace {

constexpr const char* kMaker = "Veltrane";
constexpr const char* kModel = "QD4107 Evaluation Board";
constexpr const char* kScpiVersion = "1999.0";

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

void LoadState(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const std::string path = c.instrument.SetupPath(Name(c.Params()[0]), true);
  // What loaded but looks wrong is told as the tool and the program tell it, one queue entry a line.
  for (const std::string& warning : c.chip.LoadSetup(path)) c.status.Push({kSetupFileWarning, warning});
}

void StoreState(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const std::string path = c.instrument.SetupPath(Name(c.Params()[0]), false);
  c.chip.SaveSetup(path);
}

}  // namespace

void AddCommonCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("*IDN"), nullptr, NoParams(Identify)});
  t.push_back({Pattern("*RST"), NoParams([](Call& c) { c.chip.Reset(); }), nullptr});
  t.push_back({Pattern("*CLS"), NoParams([](Call& c) { c.status.Clear(); }), nullptr});
  t.push_back({Pattern("*ESE"), [](Call& c) { c.status.SetEventEnable(Mask(c)); },
               NoParams([](Call& c) { c.answer = std::to_string(c.status.EventEnable()); })});
  t.push_back({Pattern("*ESR"), nullptr, NoParams([](Call& c) { c.answer = std::to_string(c.status.ReadEvents()); })});
  t.push_back({Pattern("*SRE"), [](Call& c) { c.status.SetServiceEnable(Mask(c)); },
               NoParams([](Call& c) { c.answer = std::to_string(c.status.ServiceEnable()); })});
  t.push_back({Pattern("*STB"), nullptr, NoParams([](Call& c) { c.answer = std::to_string(c.status.StatusByte()); })});
  // Commands run to their end before the next one starts: every operation is complete when *OPC is read.
  t.push_back({Pattern("*OPC"), NoParams([](Call& c) { c.status.SetEvent(Status::kOperationComplete); }),
               NoParams([](Call& c) { c.answer = "1"; })});
  t.push_back({Pattern("*WAI"), NoParams([](Call&) {}), nullptr});
  t.push_back({Pattern("*TST"), nullptr, NoParams([](Call& c) { c.answer = c.chip.SelfTest() ? "0" : "1"; })});

  t.push_back(
      {Pattern("SYSTem:ERRor[:NEXT]"), nullptr, NoParams([](Call& c) { c.answer = c.status.Pop().Response(); })});
  t.push_back(
      {Pattern("SYSTem:ERRor:COUNt"), nullptr, NoParams([](Call& c) { c.answer = std::to_string(c.status.Count()); })});
  t.push_back({Pattern("SYSTem:VERSion"), nullptr, NoParams([](Call& c) { c.answer = kScpiVersion; })});

  t.push_back({Pattern("MMEMory:LOAD:STATe"), LoadState, nullptr});
  t.push_back({Pattern("MMEMory:STORe:STATe"), StoreState, nullptr});
}

}  // namespace scpi
