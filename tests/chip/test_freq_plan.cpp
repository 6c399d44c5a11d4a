// The frequency plan's folding and images at the edges where off-by-one and boundary faults show, its exact
// conversions, and the spur-clear search against a word-by-word walk of the plan itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "chip/FreqPlan.h"

namespace {

constexpr uint32_t kQuarter = 1u << 30;
constexpr uint32_t kHalf = 1u << 31;
constexpr uint32_t kThird = 1431655765;  // round(2^32 / 3)
constexpr uint64_t M = kPlanFullScale;

FreqPlan Plan(uint32_t word, double fs = 250, FreqPlanSettings s = {}) {
  auto p = MakeFreqPlan(word, fs, s);
  EXPECT_TRUE(p.has_value());
  return p ? *p : FreqPlan{};
}

const PlanHarmonic& Order(const FreqPlan& p, int k) { return p.harmonics.at(static_cast<size_t>(k - 2)); }

TEST(FreqPlan, FoldsHarmonicsAtTheEdges) {
  struct Expect {
    int order;
    uint64_t alias;
    int zone;
    uint64_t distance;
  };
  struct Case {
    const char* what;
    uint32_t word;
    std::vector<Expect> expect;
  } cases[] = {
      // Every even order lands on 0 Hz, every odd one on fs/2 = the carrier; boundaries belong to the zone below.
      {"f at fs/2", kHalf, {{2, 0, 2, kHalf}, {3, kHalf, 3, 0}, {4, 0, 4, kHalf}, {15, kHalf, 15, 0}}},
      // 2f and 4f fold back one step from the carrier: the word cannot be exactly fs/3.
      {"f at fs/3",
       kThird,
       {{2, kThird + 1, 2, 1}, {3, 1, 2, kThird - 1}, {4, kThird - 1, 3, 1}, {6, 2, 4, kThird - 2}}},
      // 2f exactly on fs/2 (zone 1's top), 4f exactly on fs = 0 Hz, 3f folds onto the carrier.
      {"f at fs/4", kQuarter, {{2, kHalf, 1, kQuarter}, {3, kQuarter, 2, 0}, {4, 0, 2, kQuarter}, {5, kQuarter, 3, 0}}},
      {"word of 1", 1, {{2, 2, 1, 1}, {15, 15, 1, 14}}},
      // A word above fs/2 is planned from its first-zone output fs - f.
      {"word 2^32 - 1", 0xFFFFFFFFu, {{2, 2, 1, 1}, {15, 15, 1, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FreqPlan p = Plan(c.word);
    ASSERT_EQ(p.harmonics.size(), 14u);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.order);
      const PlanHarmonic& h = Order(p, e.order);
      EXPECT_EQ(h.order, e.order);
      EXPECT_EQ(h.steps, e.alias);
      EXPECT_EQ(h.zone, e.zone);
      EXPECT_EQ(h.distanceSteps, e.distance);
    }
  }
}

TEST(FreqPlan, ClosestHarmonicAndBand) {
  // fs/3: orders 2 and 4 both one step away; the lower order is the closest.
  FreqPlan p = Plan(kThird, 250, {.harmonics = 15, .zones = 3, .bandMHz = 1});
  ASSERT_TRUE(p.closest);
  EXPECT_EQ(p.harmonics[*p.closest].order, 2);
  std::vector<int> inside;
  for (const PlanHarmonic& h : p.harmonics)
    if (h.inBand) inside.push_back(h.order);
  // k·fs/3 folds near fs/3 for every k not a multiple of 3.
  EXPECT_EQ(inside, (std::vector<int>{2, 4, 5, 7, 8, 10, 11, 13, 14}));

  // The band's edge is exact: a harmonic exactly half the band away is outside, one step less is inside. At 256 MHz
  // a step is 2^-24 MHz, so 2 MHz of band is 2^24 steps each side.
  const uint32_t w = 100u << 24;  // 100 MHz at 256 MHz
  p = Plan(w, 256, {.harmonics = 2, .zones = 3, .bandMHz = 2});
  EXPECT_EQ(p.bandHalfSteps, uint64_t{1} << 24);
  const uint64_t d = Order(p, 2).distanceSteps;  // 2f = 200 MHz folds to 56 MHz: 44 MHz away
  EXPECT_EQ(d, uint64_t{44} << 24);
  EXPECT_FALSE(Order(Plan(w, 256, {.harmonics = 2, .zones = 3, .bandMHz = 88}), 2).inBand);
  EXPECT_TRUE(Order(Plan(w, 256, {.harmonics = 2, .zones = 3, .bandMHz = 88.00000001}), 2).inBand);
  EXPECT_FALSE(Plan(w, 256, {.harmonics = 2, .zones = 3, .bandMHz = 0}).harmonics[0].inBand);
}

TEST(FreqPlan, ImagesAndTheirEnvelope) {
  // The fundamental's own roll-off: -0.91 dB at fs/4, -3.92 dB at fs/2.
  EXPECT_NEAR(Plan(kQuarter).images[0].levelDb, -0.912, 0.001);
  EXPECT_NEAR(Plan(kHalf).images[0].levelDb, -3.922, 0.001);

  struct Line {
    uint64_t steps;
    int n, sign, zone;
    double db;
  };
  struct Case {
    const char* what;
    uint32_t word;
    int zones;
    std::vector<Line> lines;
  } cases[] = {
      {"fs/4, three zones",
       kQuarter,
       3,
       {{kQuarter, 0, 1, 1, -0.912}, {3 * M / 4, 1, -1, 2, -10.455}, {5 * M / 4, 1, 1, 3, -14.891}}},
      {"fs/4, six zones",
       kQuarter,
       6,
       {{kQuarter, 0, 1, 1, -0.912},
        {3 * M / 4, 1, -1, 2, -10.455},
        {5 * M / 4, 1, 1, 3, -14.891},
        {7 * M / 4, 2, -1, 4, -17.814},
        {9 * M / 4, 2, 1, 5, -19.997},
        {11 * M / 4, 3, -1, 6, -21.740}}},
      // fs - f coincides with f, and fs + f with 2fs - f: each line once, on the zone boundaries.
      {"fs/2", kHalf, 4, {{kHalf, 0, 1, 1, -3.922}, {3 * M / 2, 1, 1, 3, -13.465}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FreqPlan p = Plan(c.word, 250, {.harmonics = 15, .zones = c.zones, .bandMHz = 1});
    ASSERT_EQ(p.images.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.images[i].steps, c.lines[i].steps);
      EXPECT_EQ(p.images[i].n, c.lines[i].n);
      EXPECT_EQ(p.images[i].sign, c.lines[i].sign);
      EXPECT_EQ(p.images[i].zone, c.lines[i].zone);
      EXPECT_NEAR(p.images[i].levelDb, c.lines[i].db, 0.001);
    }
  }
  // A word of 1: its image at fs - 1 step sits in the envelope's null.
  const FreqPlan one = Plan(1);
  EXPECT_NEAR(one.images[1].levelDb, -20 * std::log10(double(M - 1)), 1e-6);
  EXPECT_EQ(ZohLevelDb(M), -INFINITY);
}

TEST(FreqPlan, SpurTableAndCsv) {
  // fs/4: 3f and 5f land on the carrier, 2f and 4f a quarter of fs away (on fs/2 and on 0 Hz), then the images.
  const FreqPlan p = Plan(kQuarter, 250, {.harmonics = 5, .zones = 3, .bandMHz = 1});
  std::vector<std::string> names;
  for (const PlanSpur& s : SpursByDistance(p)) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"3f", "5f", "2f", "4f", "fs-f", "fs+f"}));
  EXPECT_EQ(PlanLineName(Plan(kQuarter, 250, {.harmonics = 2, .zones = 6, .bandMHz = 1}).images.back()), "3fs-f");

  const std::string csv = FreqPlanCsv(p);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "line,kind,frequency_mhz,steps,zone,distance_mhz,level_db,in_band");
  EXPECT_NE(csv.find("\nf,fundamental,62.5,1073741824,1,0,-0.912"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n3f,harmonic,62.5,1073741824,2,0,,1\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n4f,harmonic,0,0,2,62.5,,0\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nfs+f,image,312.5,5368709120,3,250,-14.891"), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8);
}

TEST(FreqPlan, RefusesAClockItCannotPlanOn) {
  for (const double fs : {0.0, -250.0, double(NAN), double(INFINITY)})
    EXPECT_FALSE(MakeFreqPlan(1, fs).has_value()) << fs;
  EXPECT_FALSE(FindSpurClear(1, 0).has_value());
  // Out-of-range settings are clipped, not trusted.
  EXPECT_EQ(Plan(kQuarter, 250, {.harmonics = 1000, .zones = 0, .bandMHz = NAN}).harmonics.size(),
            size_t(kPlanMaxHarmonics - 1));
  EXPECT_EQ(Plan(kQuarter, 250, {.harmonics = -3, .zones = 0, .bandMHz = -1}).images.size(), 1u);
}

TEST(FreqPlan, ExactConversions) {
  struct Case {
    uint64_t steps;
    double fs;
    const char* mhz;
  } cases[] = {
      {1717986918, 250, "99.999999976716935634613037109375"},
      {kHalf, 122.88, "61.44"},
      {3 * M, 250, "750"},
      {1, 1e-6, "0.00000000000000023283064365386962890625"},
      {0, 250, "0"},
      {5, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanExactMHz(c.steps, c.fs), c.mhz) << c.steps << " at " << c.fs;

  // 1 MHz at 256 MHz is exactly 2^24 steps; 0.1 MHz at 250 MHz is 1717986.9184 steps.
  EXPECT_EQ(PlanStepsCeil(1, 256), uint64_t{1} << 24);
  EXPECT_EQ(PlanStepsFloor(1, 256), uint64_t{1} << 24);
  EXPECT_EQ(PlanStepsCeil(0.1, 250), 1717987u);
  EXPECT_EQ(PlanStepsFloor(0.1, 250), 1717986u);
  EXPECT_EQ(PlanStepsCeil(-1, 250), 0u);
  EXPECT_EQ(PlanStepsCeil(1e300, 1e-300), UINT64_MAX);
  // Many decades below a step: more than nothing, less than one step (a band or distance that small is no band).
  EXPECT_EQ(PlanStepsCeil(1e-40, 250), 1u);
  EXPECT_EQ(PlanStepsFloor(1e-40, 250), 0u);
  EXPECT_EQ(PlanStepsCeil(1e-300, 1e300), 1u);
  const FreqPlan tiny = Plan(kQuarter + 1, 250, {.harmonics = 15, .zones = 1, .bandMHz = 1e-40});
  for (const PlanHarmonic& h : tiny.harmonics) EXPECT_EQ(h.inBand, h.distanceSteps == 0) << h.order;
}

// Next to a multiple of fs the envelope's level comes from the distance to it, without cancellation.
TEST(FreqPlan, ImageLevelsNearMultiplesOfTheClock) {
  for (const uint64_t steps : {M - 1, M + 1, 2 * M - 3, 3 * M + 2, M - 1000}) {
    const long double x = static_cast<long double>(steps) / M;
    const long double frac = x - std::floor(x + 0.5L);
    const long double exact = 20 * std::log10(std::fabs(std::sin(std::numbers::pi_v<long double> * frac)) /
                                              (std::numbers::pi_v<long double> * x));
    EXPECT_NEAR(ZohLevelDb(steps), static_cast<double>(exact), 1e-9) << steps;
  }
}

// Spur-clear by brute force: every word of the window, planned and checked.
std::vector<bool> ClearByWalking(uint32_t lo, uint32_t hi, double fs, int orders, uint64_t minDistance) {
  std::vector<bool> clear;
  for (uint64_t w = lo; w <= hi; ++w) {
    const FreqPlan p = Plan(static_cast<uint32_t>(w), fs, {.harmonics = orders, .zones = 1, .bandMHz = 0});
    bool ok = true;
    for (const PlanHarmonic& h : p.harmonics) ok = ok && h.distanceSteps >= minDistance;
    clear.push_back(ok);
  }
  return clear;
}

TEST(SpurClear, AgreesWithThePlanWordByWord) {
  const double fs = 250;
  const double tol = 0.0001;    // 1717 steps
  const double dist = 0.00002;  // 344 steps
  struct Case {
    const char* what;
    uint32_t wanted;
    int orders;
  } cases[] = {
      {"near fs/3", kThird, 15},          {"near fs/4", kQuarter, 15},
      {"near fs/2", kHalf, 15},           {"near 0", 5, 15},
      {"near 2^32 - 1", 0xFFFFFFF0u, 15}, {"100 MHz", 1717986918, 15},
      {"100 MHz, N = 3", 1717986918, 3},  {"fs/5, N = 2", 858993459, 2},
      {"near fs/6, N = 7", 715827883, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = FindSpurClear(
        c.wanted, fs, {.toleranceMHz = tol, .minDistanceMHz = dist, .harmonics = c.orders, .maxResults = 1000000});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->toleranceSteps, 1717u);
    ASSERT_EQ(r->minDistanceSteps, 344u);
    const uint32_t lo = c.wanted > 1717 ? c.wanted - 1717 : 0;
    const uint32_t hi = c.wanted < 0xFFFFFFFFu - 1717 ? c.wanted + 1717 : 0xFFFFFFFFu;
    const std::vector<bool> walked = ClearByWalking(lo, hi, fs, c.orders, 344);
    std::vector<bool> found(walked.size(), false);
    size_t runs = 0;
    for (size_t i = 0; i < walked.size(); ++i) runs += walked[i] && (i == 0 || !walked[i - 1]);
    EXPECT_EQ(r->rangesFound, runs);
    for (const SpurClearRange& range : r->ranges) {
      ASSERT_LE(lo, range.first);
      ASSERT_LE(range.last, hi);
      for (uint64_t w = range.first; w <= range.last; ++w) found[w - lo] = true;
    }
    EXPECT_EQ(found, walked);
    EXPECT_EQ(r->wantedIsClear, walked[c.wanted - lo]);
  }
}

TEST(SpurClear, NearestRangesFirst) {
  // Near fs/3 the wanted word is blocked by orders 2 and 4; the nearest clear words are just beyond the blocked run
  // on each side, and the list is ordered by how far they are.
  const auto r = FindSpurClear(kThird, 250, {.toleranceMHz = 1, .minDistanceMHz = 0.01, .harmonics = 15});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->wantedIsClear);
  ASSERT_GE(r->ranges.size(), 2u);
  EXPECT_LE(r->ranges.size(), 8u);
  for (size_t i = 1; i < r->ranges.size(); ++i) {
    const auto gap = [&](const SpurClearRange& x) {
      return x.nearest > kThird ? x.nearest - kThird : kThird - x.nearest;
    };
    EXPECT_LE(gap(r->ranges[i - 1]), gap(r->ranges[i]));
  }
  // Each nearest word really is clear, and one step nearer the wanted word is not.
  for (const SpurClearRange& x : r->ranges) {
    const FreqPlan p = Plan(x.nearest);
    for (const PlanHarmonic& h : p.harmonics) EXPECT_GE(h.distanceSteps, r->minDistanceSteps);
    const uint32_t nearer = x.nearest > kThird ? x.nearest - 1 : x.nearest + 1;
    const FreqPlan q = Plan(nearer);
    EXPECT_LT(q.harmonics[*q.closest].distanceSteps, r->minDistanceSteps);
  }
  // No minimum distance: everything is clear, the wanted word first.
  const auto all = FindSpurClear(kThird, 250, {.toleranceMHz = 1, .minDistanceMHz = 0, .harmonics = 15});
  ASSERT_EQ(all->ranges.size(), 1u);
  EXPECT_EQ(all->ranges[0].nearest, kThird);
  EXPECT_TRUE(all->wantedIsClear);
}

}  // namespace
