#include "chip/RampPreview.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

// The interval of one step in µs for drawing; without a clock the steps are drawn one microsecond per clock period.
double StepUs(uint32_t rr, double clk) { return clk > 0 ? rr / clk : static_cast<double>(rr); }

void AddStaircase(RampSegment& seg, const RampSetup& s, const RampSweep& w, uint32_t from, bool rising, uint32_t step,
                  double T, double t0) {
  auto at = [&](uint64_t k) {  // accumulator after k steps, clamped at the limit
    const uint64_t moved = std::min<uint64_t>(k * step, rising ? uint64_t(s.limit1) - from : uint64_t(from) - s.limit0);
    return rising ? from + moved : from - moved;
  };
  seg.points.push_back({t0, RampValue(s, from)});
  if (w.steps <= kRampDrawnSteps) {
    for (uint64_t k = 1; k <= w.steps; ++k) {
      const double t = t0 + static_cast<double>(k) * T;
      seg.points.push_back({t, RampValue(s, at(k - 1))});
      seg.points.push_back({t, RampValue(s, at(k))});
    }
    return;
  }
  seg.points.push_back({t0 + static_cast<double>(w.wholeSteps) * T, RampValue(s, w.lastWord)});
  if (w.shortWords)
    seg.points.push_back({t0 + static_cast<double>(w.steps) * T, RampValue(s, rising ? s.limit1 : s.limit0)});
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

void BuildCurve(RampPreview& p) {
  const RampSetup& s = p.setup;
  const double Tu = StepUs(s.risingRR, s.sysClk);
  const double Td = StepUs(s.fallingRR, s.sysClk);
  const double upUs = p.up.moves ? static_cast<double>(p.up.steps) * Tu : 0;
  const double downUs = p.down.moves ? static_cast<double>(p.down.steps) * Td : 0;
  double nominal = std::max(upUs, downUs);
  if (nominal <= 0) nominal = 1;
  const double hold = nominal * 0.2;  // dwell drawn at a fifth of the longer sweep: a mark, not a time
  double t = 0;
  const int cycles = s.stateTrigger ? 2 : 1;
  const uint32_t top = std::max(s.limit0, s.limit1);
  for (int c = 0; c < cycles; ++c) {
    RampSegment rise{RampSegmentKind::Rising, {}};
    if (p.up.moves) {
      AddStaircase(rise, s, p.up, s.limit0, true, s.risingStep, Tu, t);
    } else {
      rise.points = {{t, RampValue(s, s.limit0)}, {t + nominal * 0.25, RampValue(s, s.limit0)}};
    }
    t = rise.points.back().t;
    const double reached = rise.points.back().v;
    p.curve.push_back(std::move(rise));
    if (s.noDwell) {
      p.curve.push_back({RampSegmentKind::Return, {{t, reached}, {t, RampValue(s, s.limit0)}}});
    } else {
      p.curve.push_back({RampSegmentKind::Dwell, {{t, reached}, {t + hold, reached}}});
      t += hold;
    }
    RampSegment fall{RampSegmentKind::Falling, {}};
    if (p.down.moves) {
      AddStaircase(fall, s, p.down, s.limit1, false, s.fallingStep, Td, t);
    } else {
      fall.points = {{t, RampValue(s, top)}, {t + nominal * 0.25, RampValue(s, top)}};
    }
    t = fall.points.back().t;
    const double bottom = fall.points.back().v;
    p.curve.push_back(std::move(fall));
    if (s.noDwell) {
      p.curve.push_back({RampSegmentKind::Return, {{t, bottom}, {t, RampValue(s, s.limit1)}}});
    } else {
      p.curve.push_back({RampSegmentKind::Dwell, {{t, bottom}, {t + hold, bottom}}});
      t += hold;
    }
  }
}

std::string Num(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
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
      {"Steps", steps(p.up), steps(p.down)},
      {"Sweep time", TimeText(p.up), TimeText(p.down)},
      {"Last whole step", last(p.up), last(p.down)},
      {"Short of the limit (clamped)", LimitText(s, p.up), LimitText(s, p.down)},
      {"Overshoot of a full step", over(p.up), over(p.down)},
  };
  const std::string res = s.phase ? FormatFixed(360.0 / 16384, 11) + " Deg (14-bit phase word)"
                                  : FormatFixed(s.sysClk * 1e6 / kTwo32, 9) + " Hz";
  rows.push_back({"Resolution", res, ""});
  rows.push_back({"Time resolution", s.sysClk > 0 ? FormatFixed(1 / s.sysClk, 6) + " µs" : "—", ""});
  return rows;
}

std::string RampCurveCsv(const RampPreview& p) {
  static const char* kNames[] = {"rising", "dwell", "return", "falling"};
  std::string out = std::string("time_us,") + (p.setup.phase ? "phase_deg" : "frequency_mhz") + ",segment\n";
  for (const RampSegment& seg : p.curve)
    for (const RampPoint& pt : seg.points)
      out += Num(pt.t) + "," + Num(pt.v) + "," + kNames[static_cast<int>(seg.kind)] + "\n";
  return out;
}
