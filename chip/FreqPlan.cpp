#include "chip/FreqPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include "chip/ExactRatio.h"

using u128 = unsigned __int128;
using i128 = __int128;

namespace {

bool ClockOk(double sysClkMHz) { return std::isfinite(sysClkMHz) && sysClkMHz > 0; }

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// What StepRatio could make of mhz · 2^32 / sysClk.
enum class Ratio { Exact, BelowOne, Huge };

// mhz · 2^32 / sysClk as numerator / denominator, both whole. When they leave 128 bits the quotient is either below
// one step (a value many decades below the clock: a tiny band or distance still counts as more than nothing) or
// beyond every word (the caller saturates).
Ratio StepRatio(double mhz, double sysClkMHz, u128& num, u128& den) {
  const auto a = ToDec15(mhz);
  const auto b = ToDec15(sysClkMHz);
  if (!a || !b || a->negative || b->negative || b->coefficient == 0) return Ratio::Huge;
  const bool smaller = a->exponent < b->exponent;
  u128 scale = 1;
  num = a->coefficient << kPlanWordBits;
  den = b->coefficient;
  // num stays below 10^15 · 2^32: a denominator that leaves 128 bits is far larger, the quotient below one.
  if (!Pow10(std::abs(a->exponent - b->exponent), scale)) return smaller ? Ratio::BelowOne : Ratio::Huge;
  if (!smaller) return __builtin_mul_overflow(num, scale, &num) ? Ratio::Huge : Ratio::Exact;
  return __builtin_mul_overflow(den, scale, &den) ? Ratio::BelowOne : Ratio::Exact;
}

uint64_t Saturated(u128 v) {
  return v > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v);
}

// floor(a / b) for b > 0, also for a negative a.
i128 FloorDiv(i128 a, i128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
i128 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

std::vector<PlanImage> Images(uint64_t carrier, int zones) {
  const uint64_t top = static_cast<uint64_t>(zones) * kPlanNyquist;
  std::vector<PlanImage> lines{{carrier, 0, +1, NyquistZone(carrier), ZohLevelDb(carrier)}};
  for (int n = 1;; ++n) {
    const uint64_t centre = static_cast<uint64_t>(n) * kPlanFullScale;
    if (centre - carrier > top) break;
    for (const int sign : {-1, +1}) {
      const uint64_t steps = sign < 0 ? centre - carrier : centre + carrier;
      // f = 0 puts both images of a multiple on it, f = fs/2 puts each image on another line.
      if (steps > top || steps == lines.back().steps) continue;
      lines.push_back({steps, n, sign, NyquistZone(steps), ZohLevelDb(steps)});
    }
  }
  return lines;
}

std::vector<PlanHarmonic> Harmonics(uint64_t carrier, int orders, uint64_t bandHalf) {
  std::vector<PlanHarmonic> out;
  for (int k = 2; k <= orders; ++k) {
    const uint64_t unfolded = static_cast<uint64_t>(k) * carrier;
    const uint64_t r = unfolded % kPlanFullScale;
    const uint64_t alias = r > kPlanNyquist ? kPlanFullScale - r : r;
    const uint64_t d = Distance(alias, carrier);
    out.push_back({k, alias, NyquistZone(unfolded), d, d < bandHalf});
  }
  return out;
}

}  // namespace

int NyquistZone(uint64_t steps) { return steps == 0 ? 1 : static_cast<int>((steps - 1) / kPlanNyquist) + 1; }

double ZohLevelDb(uint64_t steps) {
  if (steps == 0) return 0;
  const uint64_t r = steps % kPlanFullScale;
  if (r == 0) return -std::numeric_limits<double>::infinity();
  // |sin(πx)| from the fractional part alone, so that x = 2.5 is as accurate as x = 0.5, and from its distance to the
  // nearer whole number (sin(π - a) = sin(a)), so that no cancellation near a multiple of fs costs digits.
  const uint64_t nearest = std::min(r, kPlanFullScale - r);
  const double s = std::sin(std::numbers::pi * static_cast<double>(nearest) / static_cast<double>(kPlanFullScale));
  const double u = std::numbers::pi * static_cast<double>(steps) / static_cast<double>(kPlanFullScale);
  return 20 * std::log10(s / u);
}

double PlanMHz(uint64_t steps, double sysClkMHz) {
  return static_cast<double>(steps) * sysClkMHz / static_cast<double>(kPlanFullScale);
}

std::string PlanExactMHz(uint64_t steps, double sysClkMHz) {
  const auto clk = ToDec15(sysClkMHz);
  if (!ClockOk(sysClkMHz) || !clk) return "0";
  return ExactText(static_cast<u128>(steps) * clk->coefficient, kPlanWordBits, clk->exponent);
}

uint64_t PlanStepsCeil(double mhz, double sysClkMHz) {
  u128 num = 0, den = 1;
  if (!ClockOk(sysClkMHz) || !(mhz > 0)) return 0;
  switch (StepRatio(mhz, sysClkMHz, num, den)) {
    case Ratio::BelowOne:
      return 1;
    case Ratio::Huge:
      return std::numeric_limits<uint64_t>::max();
    case Ratio::Exact:
      break;
  }
  return Saturated(num / den + (num % den != 0));
}

uint64_t PlanStepsFloor(double mhz, double sysClkMHz) {
  u128 num = 0, den = 1;
  if (!ClockOk(sysClkMHz) || !(mhz > 0)) return 0;
  switch (StepRatio(mhz, sysClkMHz, num, den)) {
    case Ratio::BelowOne:
      return 0;
    case Ratio::Huge:
      return std::numeric_limits<uint64_t>::max();
    case Ratio::Exact:
      break;
  }
  return Saturated(num / den);
}

std::optional<FreqPlan> MakeFreqPlan(uint32_t word, double sysClkMHz, const FreqPlanSettings& settings) {
  if (!ClockOk(sysClkMHz)) return std::nullopt;
  FreqPlan p;
  p.sysClkMHz = sysClkMHz;
  p.word = word;
  p.aboveNyquist = word > kPlanNyquist;
  p.carrierSteps = p.aboveNyquist ? kPlanFullScale - word : word;
  p.bandMHz = std::isfinite(settings.bandMHz) && settings.bandMHz > 0 ? settings.bandMHz : 0;
  // Inside the band: distance · fs / 2^32 < band / 2, i.e. distance < ceil(band · 2^31 / fs).
  p.bandHalfSteps = PlanStepsCeil(p.bandMHz / 2, sysClkMHz);
  p.images = Images(p.carrierSteps, std::clamp(settings.zones, 1, kPlanMaxZones));
  p.harmonics =
      Harmonics(p.carrierSteps, std::clamp(settings.harmonics, kPlanMinHarmonics, kPlanMaxHarmonics), p.bandHalfSteps);
  for (size_t i = 0; i < p.harmonics.size(); ++i)
    if (!p.closest || p.harmonics[i].distanceSteps < p.harmonics[*p.closest].distanceSteps) p.closest = i;
  return p;
}

std::optional<SpurClearResult> FindSpurClear(uint32_t wanted, double sysClkMHz, const SpurClearSettings& settings) {
  if (!ClockOk(sysClkMHz)) return std::nullopt;
  SpurClearResult res;
  res.wanted = wanted;
  res.toleranceSteps = PlanStepsFloor(settings.toleranceMHz, sysClkMHz);
  res.minDistanceSteps = PlanStepsCeil(settings.minDistanceMHz, sysClkMHz);
  const i128 lo = std::max<i128>(0, static_cast<i128>(wanted) - res.toleranceSteps);
  const i128 hi = std::min<i128>(kPlanFullScale - 1, static_cast<i128>(wanted) + res.toleranceSteps);
  const i128 d = std::min<i128>(res.minDistanceSteps, kPlanFullScale);
  const i128 full = kPlanFullScale;
  const int orders = std::clamp(settings.harmonics, kPlanMinHarmonics, kPlanMaxHarmonics);

  // Order k lands within d of the carrier w when (k-1)·w or (k+1)·w lies within d of a multiple m·2^32, that is
  // when j·w is in (m·2^32 - d, m·2^32 + d) for j = k - 1 or k + 1.
  std::vector<bool> used(static_cast<size_t>(orders) + 2, false);
  for (int k = 2; k <= orders; ++k) used[k - 1] = used[k + 1] = true;
  std::vector<std::pair<i128, i128>> blocked;
  for (int j = 1; d > 0 && j <= orders + 1; ++j) {
    if (!used[j]) continue;
    for (i128 m = CeilDiv(j * lo - d + 1, full); m <= FloorDiv(j * hi + d - 1, full); ++m) {
      const i128 first = std::max(lo, CeilDiv(m * full - d + 1, j));
      const i128 last = std::min(hi, FloorDiv(m * full + d - 1, j));
      if (first <= last) blocked.emplace_back(first, last);
    }
  }
  std::sort(blocked.begin(), blocked.end());

  // The words between the blocked intervals.
  std::vector<SpurClearRange> clear;
  i128 next = lo;
  const auto addClear = [&](i128 first, i128 last) {
    if (first > last) return;
    const i128 nearest = std::clamp<i128>(wanted, first, last);
    clear.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(last), static_cast<uint32_t>(nearest)});
  };
  for (const auto& [first, last] : blocked) {
    addClear(next, first - 1);
    next = std::max(next, last + 1);
  }
  addClear(next, hi);

  res.rangesFound = clear.size();
  for (const SpurClearRange& r : clear)
    res.wantedIsClear = res.wantedIsClear || (r.first <= wanted && wanted <= r.last);
  const auto gap = [wanted](const SpurClearRange& r) { return Distance(r.nearest, wanted); };
  std::sort(clear.begin(), clear.end(), [&](const SpurClearRange& a, const SpurClearRange& b) {
    return gap(a) != gap(b) ? gap(a) < gap(b) : a.first < b.first;
  });
  if (clear.size() > settings.maxResults) clear.resize(settings.maxResults);
  res.ranges = std::move(clear);
  return res;
}

namespace {

std::string LevelText(std::optional<double> db) {
  if (!db) return "";
  if (!std::isfinite(*db)) return "-inf";
  std::ostringstream o;
  o.precision(6);
  o << std::fixed << *db;
  return o.str();
}

}  // namespace

std::string PlanLineName(const PlanImage& im) {
  if (im.n == 0) return "f";
  return (im.n == 1 ? std::string() : std::to_string(im.n)) + "fs" + (im.sign < 0 ? "-f" : "+f");
}

std::vector<PlanSpur> SpursByDistance(const FreqPlan& plan) {
  std::vector<PlanSpur> spurs;
  for (size_t i = 1; i < plan.images.size(); ++i) {
    const PlanImage& im = plan.images[i];
    spurs.push_back({false, PlanLineName(im), im.steps, im.zone, Distance(im.steps, plan.carrierSteps), im.levelDb,
                     Distance(im.steps, plan.carrierSteps) < plan.bandHalfSteps});
  }
  for (const PlanHarmonic& h : plan.harmonics)
    spurs.push_back({true, std::to_string(h.order) + "f", h.steps, h.zone, h.distanceSteps, std::nullopt, h.inBand});
  std::stable_sort(spurs.begin(), spurs.end(), [](const PlanSpur& a, const PlanSpur& b) {
    if (a.distanceSteps != b.distanceSteps) return a.distanceSteps < b.distanceSteps;
    return a.harmonic && !b.harmonic;
  });
  return spurs;
}

std::string FreqPlanCsv(const FreqPlan& plan) {
  std::string csv = "line,kind,frequency_mhz,steps,zone,distance_mhz,level_db,in_band\n";
  const auto row = [&](const std::string& name, const char* kind, uint64_t steps, int zone, uint64_t distance,
                       std::optional<double> db, bool inBand) {
    csv += name + "," + kind + "," + PlanExactMHz(steps, plan.sysClkMHz) + "," + std::to_string(steps) + "," +
           std::to_string(zone) + "," + PlanExactMHz(distance, plan.sysClkMHz) + "," + LevelText(db) + "," +
           (inBand ? "1" : "0") + "\n";
  };
  if (!plan.images.empty()) {
    const PlanImage& f = plan.images.front();
    row("f", "fundamental", f.steps, f.zone, 0, f.levelDb, false);
  }
  for (const PlanSpur& s : SpursByDistance(plan))
    row(s.name, s.harmonic ? "harmonic" : "image", s.steps, s.zone, s.distanceSteps, s.levelDb, s.inBand);
  return csv;
}
