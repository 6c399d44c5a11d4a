#include "tools/CtlPlan.h"

#include <cmath>
#include <cstdio>

#include "board/cQD4107EvalBd.h"
#include "chip/FreqPlan.h"
#include "chip/NumberReader.h"
#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "chip/WordText.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "tools/CtlValues.h"

namespace {

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// A level in dB, or null on the envelope's nulls (JSON has no infinity).
nlohmann::ordered_json Level(double db) {
  return std::isfinite(db) ? nlohmann::ordered_json(db) : nlohmann::ordered_json(nullptr);
}
std::string LevelText(double db) { return std::isfinite(db) ? Fixed(db, 2) : "-inf"; }

// The word a tone of the same text would load (the word rule every script front end shares), so that the plan is
// the plan of that tone.
uint32_t PlanWord(const std::string& mhzText, double sysClk) {
  const QuantityText f = ReadQuantity(mhzText, Quantity::Frequency, 6, "frequency");
  try {
    return FrequencyWordOf(f.value, sysClk, f.shown);
  } catch (const OpError& e) {
    throw BadValueError(e.Detail().value, "frequency " + f.shown + " is out of range: 0 to below the system clock of " +
                                              Text15(sysClk) + " MHz");
  }
}

double NonNegative(const std::string& text, const std::string& what) {
  const double v = ReadPlainNumber(text, what);
  if (!(v >= 0)) throw BadValueError(ValueFault::OutOfRange, what + " " + text + " MHz must be 0 or more");
  return v;
}

void AddImages(const FreqPlan& p, CtlReport& r) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  r.lines.push_back("images        line      zone  frequency (MHz)     level (dB)");
  for (const PlanImage& im : p.images) {
    const double mhz = PlanMHz(im.steps, p.sysClkMHz);
    list.push_back({{"line", PlanLineName(im)},
                    {"n", im.n},
                    {"sign", im.sign},
                    {"zone", im.zone},
                    {"steps", im.steps},
                    {"frequency_mhz", mhz},
                    {"frequency_mhz_exact", PlanExactMHz(im.steps, p.sysClkMHz)},
                    {"level_db", Level(im.levelDb)}});
    r.lines.push_back("              " + Padded(PlanLineName(im), 10) + Padded(std::to_string(im.zone), 6) +
                      Padded(Fixed(mhz, 9), 20) + LevelText(im.levelDb));
  }
  r.json["images"] = list;
}

void AddHarmonics(const FreqPlan& p, CtlReport& r) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  nlohmann::ordered_json inBand = nlohmann::ordered_json::array();
  r.lines.push_back("harmonics     order     zone  alias (MHz)         from carrier (MHz)");
  for (const PlanHarmonic& h : p.harmonics) {
    list.push_back({{"order", h.order},
                    {"zone", h.zone},
                    {"steps", h.steps},
                    {"alias_mhz", PlanMHz(h.steps, p.sysClkMHz)},
                    {"alias_mhz_exact", PlanExactMHz(h.steps, p.sysClkMHz)},
                    {"distance_steps", h.distanceSteps},
                    {"distance_mhz", PlanMHz(h.distanceSteps, p.sysClkMHz)},
                    {"in_band", h.inBand}});
    if (h.inBand) inBand.push_back(h.order);
    r.lines.push_back("              " + Padded(std::to_string(h.order), 10) + Padded(std::to_string(h.zone), 6) +
                      Padded(Fixed(PlanMHz(h.steps, p.sysClkMHz), 9), 20) +
                      Fixed(PlanMHz(h.distanceSteps, p.sysClkMHz), 9) + (h.inBand ? "  in band" : ""));
  }
  r.json["harmonics"] = list;
  if (p.closest) {
    const PlanHarmonic& c = p.harmonics[*p.closest];
    r.json["closest"] = {{"order", c.order},
                         {"alias_mhz", PlanMHz(c.steps, p.sysClkMHz)},
                         {"distance_mhz", PlanMHz(c.distanceSteps, p.sysClkMHz)}};
    r.lines.push_back("closest       order " + std::to_string(c.order) + " at " +
                      Fixed(PlanMHz(c.steps, p.sysClkMHz), 9) + " MHz, " +
                      Fixed(PlanMHz(c.distanceSteps, p.sysClkMHz), 9) + " MHz from the carrier");
  }
  r.json["band_mhz"] = p.bandMHz;
  r.json["in_band"] = inBand;
  std::string orders;
  for (const auto& o : inBand) orders += (orders.empty() ? "" : ", ") + std::to_string(o.get<int>());
  r.lines.push_back("band          " + Text15(p.bandMHz) + " MHz around the carrier: " +
                    (orders.empty() ? "no harmonic inside" : "orders " + orders + " inside"));
}

void AddSearch(const PlanArgs& a, const FreqPlan& p, int orders, CtlReport& r) {
  if (!a.clearWithin) {
    r.json["spur_clear"] = nullptr;
    return;
  }
  SpurClearSettings s;
  s.toleranceMHz = NonNegative(*a.clearWithin, "--clear-within");
  s.minDistanceMHz = a.clearDistance ? NonNegative(*a.clearDistance, "--clear-distance") : p.bandMHz / 2;
  s.harmonics = orders;
  const SpurClearResult res = *FindSpurClear(p.word, p.sysClkMHz, s);
  const double wanted = PlanMHz(p.word, p.sysClkMHz);
  nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
  r.lines.push_back("spur-clear    within " + Text15(s.toleranceMHz) + " MHz, every harmonic at least " +
                    Text15(s.minDistanceMHz) + " MHz from the carrier" +
                    (res.wantedIsClear ? " (the wanted word is clear)" : ""));
  for (const SpurClearRange& c : res.ranges) {
    const double mhz = PlanMHz(c.nearest, p.sysClkMHz);
    ranges.push_back({{"ftw", c.nearest},
                      {"frequency_mhz", mhz},
                      {"frequency_mhz_exact", PlanExactMHz(c.nearest, p.sysClkMHz)},
                      {"offset_mhz", mhz - wanted},
                      {"first_ftw", c.first},
                      {"last_ftw", c.last}});
    r.lines.push_back("              " + Padded(Fixed(mhz, 9) + " MHz", 20) + "ftw " +
                      Padded(std::to_string(c.nearest), 12) + "offset " + Fixed(mhz - wanted, 9) +
                      " MHz, clear up to " + Fixed(PlanMHz(c.last, p.sysClkMHz) - PlanMHz(c.first, p.sysClkMHz), 6) +
                      " MHz wide");
  }
  if (res.ranges.empty()) r.lines.push_back("              none");
  r.json["spur_clear"] = {{"tolerance_mhz", s.toleranceMHz},
                          {"min_distance_mhz", s.minDistanceMHz},
                          {"wanted_is_clear", res.wantedIsClear},
                          {"ranges_found", res.rangesFound},
                          {"nearest", ranges}};
}

}  // namespace

double ParseSysClock(const std::string& text) {
  const double mhz = ReadPlainNumber(text, "system clock");
  if (!(mhz > 0) || !std::isfinite(mhz))
    throw BadValueError(ValueFault::OutOfRange, "system clock " + text + " MHz must be above 0");
  return mhz;
}

CtlReport CmdPlan(const PlanArgs& a, double sysClk, const std::string& clockSource) {
  if (!(sysClk > 0))
    throw BadValueError(ValueFault::OutOfRange,
                        "the system clock is " + Text15(sysClk) + " MHz: there is no frequency to plan");
  FreqPlanSettings s;
  s.harmonics = ReadWhole(a.harmonics, kPlanMinHarmonics, kPlanMaxHarmonics, "--harmonics");
  s.zones = ReadWhole(a.zones, 1, kPlanMaxZones, "--zones");
  s.bandMHz = NonNegative(a.band, "--band");
  const uint32_t word = PlanWord(a.mhz, sysClk);
  const FreqPlan p = *MakeFreqPlan(word, sysClk, s);

  CtlReport r;
  r.json["command"] = "plan";
  r.json["system_clock_mhz"] = sysClk;
  r.json["system_clock_source"] = clockSource;
  r.json["ftw"] = word;
  r.json["frequency_mhz"] = PlanMHz(word, sysClk);
  r.json["frequency_mhz_exact"] = PlanExactMHz(word, sysClk);
  r.json["above_nyquist"] = p.aboveNyquist;
  r.json["harmonics_up_to"] = s.harmonics;
  r.json["zones"] = s.zones;
  r.lines = {"system clock  " + Text15(sysClk) + " MHz (" + (clockSource == "board" ? "the board's" : "given") + ")",
             "tuning word   " + std::to_string(word) + " (0x" + WordHex(word, 8) + ")",
             "frequency     " + PlanExactMHz(word, sysClk) + " MHz"};
  if (p.aboveNyquist)
    r.lines.push_back("note          above fs/2: the DAC's first-zone output is fs - f, planned from there");
  AddImages(p, r);
  AddHarmonics(p, r);
  AddSearch(a, p, s.harmonics, r);
  return r;
}
