#include "chip/RampPreview.h"

#include <algorithm>
#include <cmath>

#include "chip/ExactRatio.h"
#include "chip/FreqPlan.h"
#include "chip/NumberText.h"
#include "chip/RampDirection.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"

namespace {
constexpr double kTwo32 = 4294967296.0;
constexpr double kMinuteUs = 60e6;

// Bits msb..lsb of a register text as a number (missing bits count as 0).
uint64_t Bits(const std::string& reg, int msb, int lsb) {
  uint64_t v = 0;
  for (int b = msb; b >= lsb; --b) {
    const int pos = static_cast<int>(reg.size()) - 1 - b;
    v = v * 2 + (pos >= 0 && reg[static_cast<size_t>(pos)] == '1' ? 1 : 0);
  }
  return v;
}

RampSweep Sweep(uint32_t from, uint32_t to, bool rising, uint32_t step, uint32_t rr, double clk) {
  RampSweep s;
  const bool ordered = rising ? from < to : from > to;
  const uint64_t span = ordered ? (rising ? uint64_t(to) - from : uint64_t(from) - to) : 0;
  s.lastWord = from;
  s.moves = span > 0 && step > 0 && rr > 0;
  if (!s.moves) return s;
  s.wholeSteps = span / step;
  s.shortWords = span % step;
  s.steps = s.wholeSteps + (s.shortWords ? 1 : 0);
  s.overshootWords = s.shortWords ? step - s.shortWords : 0;
  const uint64_t moved = s.wholeSteps * step;
  s.lastWord = rising ? from + moved : from - moved;
  if (clk > 0) s.time = Decimal(s.steps) * Decimal(rr) / Decimal::FromDouble(clk);
  return s;
}

void AddWarnings(RampPreview& p) {
  const RampSetup& s = p.setup;
  auto& out = p.warnings;
  if (s.sysClk <= 0) out.push_back("The system clock is 0: the steps have no time base.");
  if (s.limit0 > s.limit1) out.push_back("Limit 0 is above limit 1: the ramp does not sweep between them.");
  if (s.limit0 == s.limit1) out.push_back("Limit 0 equals limit 1: there is nothing to sweep.");
  if (s.risingStep == 0) out.push_back("The rising step size is 0: the ramp never moves up.");
  if (s.risingRR == 0) out.push_back("The rising step interval is 0: the ramp never moves up.");
  if (s.fallingStep == 0) out.push_back("The falling step size is 0: the ramp never moves down.");
  if (s.fallingRR == 0) out.push_back("The falling step interval is 0: the ramp never moves down.");
  const Decimal minute(60000000);
  if (p.up.time > minute) out.push_back("The rising sweep takes longer than a minute.");
  if (p.down.time > minute) out.push_back("The falling sweep takes longer than a minute.");
}

// Time on the curve counts twentieths of a system clock period ("ticks"): a step interval is a whole number of
// periods, and the dwell and the flat line of a sweep that never moves are drawn a fifth and a quarter of the
// longer sweep, so every vertex lies on a whole tick. The drawing and the CSV walk the same vertices, the one in
// doubles, the other in exact decimals. The longest curve (two cycles of 2^32 steps of 65535 periods) stays far
// below 2^64 ticks.
constexpr uint64_t kTicksPerPeriod = 20;

uint64_t SweepTicks(const RampSweep& w, uint32_t rr) { return w.moves ? w.steps * rr * kTicksPerPeriod : 0; }

// The vertices of the curve, segment by segment: `begin(kind)` opens a segment, `point(tick, word)` adds a vertex
// (the accumulator word at that time). A sweep of up to `listedSteps` steps is walked step by step (its start and
// two corners per step), a longer one by its corners: the start, the last whole step and the clamped limit.
template <class Begin, class Point>
void WalkCurve(const RampPreview& p, uint64_t listedSteps, Begin begin, Point point) {
  const RampSetup& s = p.setup;
  uint64_t nominal = std::max(SweepTicks(p.up, s.risingRR), SweepTicks(p.down, s.fallingRR));
  // Neither sweep moves: a microsecond's worth of periods (one period without a clock, where a period is drawn as
  // a microsecond), so that the marks have a length.
  if (nominal == 0) nominal = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(s.sysClk))) * kTicksPerPeriod;
  const uint64_t hold = nominal / 5;  // a mark, not a time
  const uint64_t flat = nominal / 4;
  const uint32_t top = std::max(s.limit0, s.limit1);
  uint64_t t = 0, word = 0;
  auto at = [&](uint64_t tick, uint64_t w) {
    t = tick;
    word = w;
    point(tick, w);
  };
  auto sweep = [&](const RampSweep& w, uint32_t from, uint32_t to, bool rising, uint32_t step, uint32_t rr,
                   uint32_t still) {
    begin(rising ? RampSegmentKind::Rising : RampSegmentKind::Falling);
    const uint64_t t0 = t;
    if (!w.moves) {
      at(t0, still);
      at(t0 + flat, still);
      return;
    }
    const uint64_t T = uint64_t{rr} * kTicksPerPeriod;
    at(t0, from);
    if (w.steps <= listedSteps) {
      for (uint64_t k = 1; k <= w.steps; ++k) {
        const uint64_t before = word;
        const uint64_t moved = std::min<uint64_t>(k * step, rising ? uint64_t{to} - from : uint64_t{from} - to);
        at(t0 + k * T, before);
        at(t0 + k * T, rising ? from + moved : from - moved);
      }
      return;
    }
    at(t0 + w.wholeSteps * T, w.lastWord);
    if (w.shortWords) at(t0 + w.steps * T, to);
  };
  auto pause = [&](uint32_t returnTo) {
    const uint64_t reached = word;
    begin(s.noDwell ? RampSegmentKind::Return : RampSegmentKind::Dwell);
    at(t, reached);
    if (s.noDwell)
      at(t, returnTo);
    else
      at(t + hold, reached);
  };
  for (int c = 0; c < (s.stateTrigger ? 2 : 1); ++c) {
    sweep(p.up, s.limit0, s.limit1, true, s.risingStep, s.risingRR, s.limit0);
    pause(s.limit0);
    sweep(p.down, s.limit1, s.limit0, false, s.fallingStep, s.fallingRR, top);
    pause(s.limit1);
  }
}

// The rows WalkCurve(p, listedSteps, ...) gives, without walking.
uint64_t CurveRows(const RampPreview& p, uint64_t listedSteps) {
  auto rows = [&](const RampSweep& w) -> uint64_t {
    if (!w.moves) return 2;
    return w.steps <= listedSteps ? 1 + 2 * w.steps : 2 + (w.shortWords ? 1 : 0);
  };
  return (rows(p.up) + rows(p.down) + 4) * (p.setup.stateTrigger ? 2 : 1);
}

void BuildCurve(RampPreview& p) {
  const double periodsPerUs = p.setup.sysClk > 0 ? p.setup.sysClk : 1;
  WalkCurve(
      p, kRampDrawnSteps,
      [&](RampSegmentKind kind) {
        p.curve.push_back({kind, {}});
      },
      [&](uint64_t tick, uint64_t word) {
        p.curve.back().points.push_back(
            {static_cast<double>(tick) / (kTicksPerPeriod * periodsPerUs), RampValue(p.setup, word)});
      });
}

// A decimal text without trailing zeros after the point ("4.500" -> "4.5", "4.0" -> "4").
std::string Trimmed(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// Accumulator word `w` in MHz or degrees, every digit: w · SysClk / 2^32 (the clock at its 15 significant digits, as
// everywhere) or w · 360 / 2^32, both of which end.
std::string ExactValueText(const RampSetup& s, uint64_t w) {
  return s.phase ? ExactText(static_cast<unsigned __int128>(w) * 360, 32, 0) : PlanExactMHz(w, s.sysClk);
}

std::string ValueText(const RampSetup& s, double v) {
  return s.phase ? FormatFixed(v, 6) : FormatFreq(v, 32, s.sysClk);
}

std::string TimeText(const RampSweep& w) {
  if (!w.moves) return "never";
  const double us = w.time.ToDouble();
  std::string t = FormatFixed(us, 4) + " µs";
  if (us >= 1e6) t += " (" + FormatFixed(us / 1e6, 3) + " s)";
  return t;
}

std::string LimitText(const RampSetup& s, const RampSweep& w) {
  if (!w.moves) return "—";
  if (!w.shortWords) return "0 (exact)";
  return ValueText(s, RampValue(s, w.shortWords)) + " " + RampUnit(s);
}
}  // namespace

RampSetup RampSetupFromRegs(const std::string& reg0, const std::string& reg6, const std::string& reg7,
                            const std::string& reg8, double sysClk, int activeProfile) {
  RampSetup s;
  s.limit0 = static_cast<uint32_t>(Bits(reg6, 31, 0));
  s.limit1 = static_cast<uint32_t>(Bits(reg6, 63, 32));
  s.risingStep = static_cast<uint32_t>(Bits(reg7, 31, 0));
  s.fallingStep = static_cast<uint32_t>(Bits(reg7, 63, 32));
  s.risingRR = static_cast<uint32_t>(Bits(reg8, 15, 0));
  s.fallingRR = static_cast<uint32_t>(Bits(reg8, 31, 16));
  s.phase = FieldOf(reg0, kFieldRampPhase) != 0;
  s.noDwell = FieldOf(reg0, kFieldRampNoDwell) != 0;
  s.stateTrigger = FieldOf(reg0, kFieldRampStateTrigger) != 0;
  s.direction = ProfileOf(DirectionOfProfile(activeProfile));
  s.sysClk = std::isfinite(sysClk) ? sysClk : 0;
  return s;
}

const char* RampUnit(const RampSetup& s) { return s.phase ? "Deg" : "MHz"; }

double RampValue(const RampSetup& s, uint64_t w) {
  return static_cast<double>(w) * (s.phase ? 360.0 : s.sysClk) / kTwo32;
}

RampPreview ComputeRampPreview(const RampSetup& s) {
  RampPreview p;
  p.setup = s;
  p.up = Sweep(s.limit0, s.limit1, true, s.risingStep, s.risingRR, s.sysClk);
  p.down = Sweep(s.limit1, s.limit0, false, s.fallingStep, s.fallingRR, s.sysClk);
  AddWarnings(p);
  BuildCurve(p);
  return p;
}

std::vector<RampFigureRow> RampFigureRows(const RampPreview& p) {
  const RampSetup& s = p.setup;
  const std::string unit = std::string(" ") + RampUnit(s);
  auto steps = [](const RampSweep& w) { return w.moves ? std::to_string(w.steps) : std::string("0"); };
  auto last = [&](const RampSweep& w) { return w.moves ? ValueText(s, RampValue(s, w.lastWord)) + unit : "—"; };
  auto over = [&](const RampSweep& w) {
    return w.moves && w.overshootWords ? ValueText(s, RampValue(s, w.overshootWords)) + unit : std::string("none");
  };
  std::vector<RampFigureRow> rows = {
      {"Steps", steps(p.up), steps(p.down),
       "Steps from one limit to the other; the last one is clamped at the limit when the step does not divide the "
       "span"},
      {"Sweep time", TimeText(p.up), TimeText(p.down), "Steps times the step interval: how long one sweep takes"},
      {"Last whole step", last(p.up), last(p.down), "The value the last whole step reaches, before the clamp"},
      {"Short of the limit (clamped)", LimitText(s, p.up), LimitText(s, p.down),
       "How far the last whole step stays short of the limit: the last step only goes that far, as the accumulator is "
       "held at the limit"},
      {"Overshoot of a full step", over(p.up), over(p.down),
       "How far one more whole step would pass the limit if it were not held there"},
  };
  const std::string res = s.phase ? FormatFixed(360.0 / 16384, 11) + " Deg (14-bit phase word)"
                                  : FormatFixed(s.sysClk * 1e6 / kTwo32, 9) + " Hz";
  rows.push_back({"Resolution", res, "",
                  s.phase ? "The smallest phase step the 14-bit phase word shows: 360° / 2^14"
                          : "The smallest frequency step: the system clock / 2^32"});
  rows.push_back({"Time resolution", s.sysClk > 0 ? FormatFixed(1 / s.sysClk, 6) + " µs" : "—", "",
                  "One system clock period: the unit of the step intervals"});
  return rows;
}

std::string RampCurveCsv(const RampPreview& p) {
  static const char* kNames[] = {"rising", "dwell", "return", "falling"};
  const RampSetup& s = p.setup;
  // Every step when the file stays within its bound, else as many of the sweeps step by step as fit (the shorter
  // ones), the others by their corners.
  uint64_t listed = 0;
  for (const RampSweep* w : {&p.up, &p.down})
    if (w->moves && w->steps > listed && CurveRows(p, w->steps) <= kRampCsvRows) listed = w->steps;
  std::string out;
  for (const auto& [w, name] : {std::pair{&p.up, "rising"}, std::pair{&p.down, "falling"}})
    if (w->moves && w->steps > listed)
      out += "# the " + std::string(name) + " sweep has " + std::to_string(w->steps) + " steps, too many for " +
             std::to_string(kRampCsvRows) + " rows: it is listed by its corners (start, last whole step, limit)\n";
  out += std::string("time_us,") + (s.phase ? "phase_deg" : "frequency_mhz") + ",segment\n";
  // A tick is 1 / (20 · SysClk) µs; without a clock a period counts as a microsecond, as on the chart.
  const Decimal perUs = Decimal(kTicksPerPeriod) * (s.sysClk > 0 ? Decimal::FromDouble(s.sysClk) : Decimal(1));
  const char* segment = "";
  WalkCurve(
      p, listed, [&](RampSegmentKind kind) { segment = kNames[static_cast<int>(kind)]; },
      [&](uint64_t tick, uint64_t word) {
        out += Trimmed((Decimal(tick) / perUs).ToString()) + "," + ExactValueText(s, word) + "," + segment + "\n";
      });
  return out;
}
