// List (hop) mode on the chip's eight profiles and the trigger system that steps it and starts sweeps: the points of
// the list are profiles 0 to n-1, played by the chip in direct switch mode (FREQuency:MODE LIST); the server selects
// them one after another as the triggers come (server/ScpiTrigger.h).
#include <cmath>

#include "chip/WordRules.h"
#include "regmap/ChipRegs.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiTrigger.h"
#include "server/ScpiValues.h"
#include "server/ScpiWords.h"

namespace scpi {

namespace {

using std::chrono::milliseconds;

void ExpectPoints(const Call& c) {
  if (c.Params().size() > static_cast<size_t>(Triggers::kMaxPoints))
    throw ExecError{kTooMuchData, "a list has at most " + std::to_string(Triggers::kMaxPoints) + " points"};
  ExpectCount(c.Params(), 1, static_cast<size_t>(Triggers::kMaxPoints));
}

void SetListFrequencies(Call& c) {
  ExpectPoints(c);
  std::vector<ScpiChip::ProfileWords> points;
  for (const Param& p : c.Params())
    points.push_back({static_cast<int>(points.size()), FrequencyWord(c, p), std::nullopt});
  c.chip.SetProfiles(points);
  c.instrument.Trigger().Stop();
  c.instrument.Trigger().SetPoints(static_cast<int>(points.size()));
}

void SetListPhases(Call& c) {
  ExpectPoints(c);
  std::vector<ScpiChip::ProfileWords> points;
  for (const Param& p : c.Params()) points.push_back({static_cast<int>(points.size()), std::nullopt, PhaseWord(p)});
  c.chip.SetProfiles(points);
}

template <typename Text>
void ListQuery(Call& c, Text text) {
  ExpectCount(c.Params(), 0, 0);
  std::string out;
  for (int n = 0; n < c.instrument.Trigger().Points(); ++n) {
    if (n > 0) out += ',';
    out += text(n);
  }
  c.answer = out;
}

// A time of the trigger system in whole steps of its resolution, one step to the longest.
milliseconds Interval(const Param& p, milliseconds def) {
  const Range range{Triggers::kResolution.count() / 1e3, Triggers::kMaxInterval.count() / 1e3, def.count() / 1e3};
  const double seconds = Numeric(p, Quantity::Time, range);
  return std::clamp(milliseconds(std::llround(seconds * 1e3)), Triggers::kResolution, Triggers::kMaxInterval);
}

bool IntervalLimitQuery(Call& c, milliseconds def) {
  return LimitQuery(c, {Triggers::kResolution.count() / 1e3, Triggers::kMaxInterval.count() / 1e3, def.count() / 1e3});
}

std::string Seconds(milliseconds t) { return ShortText(static_cast<double>(t.count()) / 1e3); }

void AddListPoints(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("[SOURce[1]:]LIST:FREQuency"), SetListFrequencies,
               [](Call& c) { ListQuery(c, [&c](int n) { return FrequencyText(c, c.chip.ProfileToneWord(n)); }); }});
  t.push_back({Pattern("[SOURce[1]:]LIST:PHASe"), SetListPhases,
               [](Call& c) { ListQuery(c, [&c](int n) { return ExactPhaseText(c.chip.ProfilePhaseWord(n)); }); }});
  for (const char* header : {"[SOURce[1]:]LIST:FREQuency:POINts", "[SOURce[1]:]LIST:PHASe:POINts"})
    t.push_back({Pattern(header), nullptr, [](Call& c) {
                   ExpectCount(c.Params(), 0, 0);
                   c.answer = std::to_string(c.instrument.Trigger().Points());
                 }});
  t.push_back({Pattern("[SOURce[1]:]LIST:DWELl"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.instrument.Trigger().SetDwell(Interval(c.Params()[0], Triggers::kDefaultDwell));
               },
               [](Call& c) {
                 if (IntervalLimitQuery(c, Triggers::kDefaultDwell)) return;
                 c.answer = Seconds(c.instrument.Trigger().Dwell());
               }});
  t.push_back({Pattern("[SOURce[1]:]LIST:SELect"), nullptr, [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = std::to_string(c.instrument.Trigger().Position());
               }});
}

void AddTriggerCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("TRIGger[:SEQuence]:SOURce"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 static constexpr Triggers::Source kSources[] = {Triggers::Source::Immediate, Triggers::Source::Bus,
                                                                 Triggers::Source::Timer};
                 c.instrument.Trigger().SetSource(kSources[Choice(c.Params()[0], {"IMMediate", "BUS", "TIMer"})]);
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 static constexpr const char* kNames[] = {"IMM", "BUS", "TIM"};  // in Source order
                 c.answer = kNames[static_cast<int>(c.instrument.Trigger().TriggerSource())];
               }});
  t.push_back({Pattern("TRIGger[:SEQuence]:TIMer"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.instrument.Trigger().SetTimer(Interval(c.Params()[0], Triggers::kDefaultTimer));
               },
               [](Call& c) {
                 if (IntervalLimitQuery(c, Triggers::kDefaultTimer)) return;
                 c.answer = Seconds(c.instrument.Trigger().Timer());
               }});
  t.push_back({Pattern("TRIGger[:SEQuence][:IMMediate]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.instrument.Trigger().Trigger(false);
               },
               nullptr});
  t.push_back({Pattern("*TRG"),
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.instrument.Trigger().Trigger(true);
               },
               nullptr});
  t.push_back({Pattern("INITiate[:IMMediate]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.instrument.Trigger().Initiate();
               },
               nullptr});
  t.push_back({Pattern("INITiate:CONTinuous"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.instrument.Trigger().SetContinuous(Boolean(c.Params()[0]));
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.instrument.Trigger().Continuous() ? "1" : "0";
               }});
  t.push_back({Pattern("ABORt"),
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.instrument.Trigger().Abort();
               },
               nullptr});
}

}  // namespace

void AddListCommands(std::vector<CommandEntry>& t) {
  AddListPoints(t);
  AddTriggerCommands(t);
}

}  // namespace scpi
