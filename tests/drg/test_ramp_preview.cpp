// The ramp preview's figures in closed form: steps, sweep times, the last whole-step value and the clamped
// remainder at the limit, the warnings, and the curve drawn from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include "chip/NumberText.h"
#include "chip/RampPreview.h"

namespace {

RampSetup Ramp(uint32_t l0, uint32_t l1, uint32_t rs, uint32_t fs, uint32_t rr, uint32_t fr, double clk = 250) {
  RampSetup s;
  s.limit0 = l0;
  s.limit1 = l1;
  s.risingStep = rs;
  s.fallingStep = fs;
  s.risingRR = rr;
  s.fallingRR = fr;
  s.sysClk = clk;
  return s;
}

bool Has(const RampPreview& p, const std::string& part) {
  return std::any_of(p.warnings.begin(), p.warnings.end(),
                     [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

TEST(RampPreview, FiguresOfEachSweep) {
  struct Case {
    const char* what;
    RampSetup s;
    uint64_t upSteps, upLast, upShort, downSteps, downLast, downShort;
    const char* upTime;  // µs
    const char* downTime;
  } cases[] = {
      {"step divides the span", Ramp(0, 1000, 100, 100, 250, 250), 10, 1000, 0, 10, 0, 0, "10", "10"},
      {"step does not divide", Ramp(0, 1000, 300, 400, 250, 500), 4, 900, 100, 3, 200, 200, "4", "6"},
      {"2^32 - 1 steps", Ramp(0, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1, 65535), 4294967295u, 0xFFFFFFFFu, 0, 1, 0, 0,
       "17179869.18", "262.14"},
      {"one step past the span", Ramp(100, 200, 1000, 1000, 250, 250), 1, 100, 100, 1, 200, 100, "1", "1"},
  };
  for (const auto& c : cases) {
    const RampPreview p = ComputeRampPreview(c.s);
    EXPECT_TRUE(p.up.moves && p.down.moves) << c.what;
    EXPECT_EQ(p.up.steps, c.upSteps) << c.what;
    EXPECT_EQ(p.up.lastWord, c.upLast) << c.what;
    EXPECT_EQ(p.up.shortWords, c.upShort) << c.what;
    EXPECT_EQ(p.down.steps, c.downSteps) << c.what;
    EXPECT_EQ(p.down.lastWord, c.downLast) << c.what;
    EXPECT_EQ(p.down.shortWords, c.downShort) << c.what;
    EXPECT_EQ(p.up.time, Decimal::Parse(c.upTime)) << c.what;
    EXPECT_EQ(p.down.time, Decimal::Parse(c.downTime)) << c.what;
    if (c.upShort) {
      EXPECT_EQ(p.up.overshootWords + p.up.shortWords, c.s.risingStep) << c.what;
    }
  }
}

TEST(RampPreview, WarnsWhereTheRampNeverMovesOrTakesTooLong) {
  struct Case {
    RampSetup s;
    const char* warning;
    bool upMoves, downMoves;
  } cases[] = {
      {Ramp(0, 1000, 0, 10, 1, 1), "rising step size is 0", false, true},
      {Ramp(0, 1000, 10, 0, 1, 1), "falling step size is 0", true, false},
      {Ramp(0, 1000, 10, 10, 0, 1), "rising step interval is 0", false, true},
      {Ramp(0, 1000, 10, 10, 1, 0), "falling step interval is 0", true, false},
      {Ramp(2000, 1000, 10, 10, 1, 1), "Limit 0 is above limit 1", false, false},
      {Ramp(5, 5, 10, 10, 1, 1), "nothing to sweep", false, false},
      {Ramp(0, 0xFFFFFFFFu, 1, 1, 65535, 1), "rising sweep takes longer than a minute", true, true},
      {Ramp(0, 1000, 10, 10, 1, 1, 0), "system clock is 0", true, true},
  };
  for (const auto& c : cases) {
    const RampPreview p = ComputeRampPreview(c.s);
    EXPECT_TRUE(Has(p, c.warning)) << c.warning;
    EXPECT_EQ(p.up.moves, c.upMoves) << c.warning;
    EXPECT_EQ(p.down.moves, c.downMoves) << c.warning;
    EXPECT_FALSE(p.curve.empty()) << c.warning;
  }
  EXPECT_TRUE(ComputeRampPreview(Ramp(0, 1000, 10, 10, 1, 1)).warnings.empty());
}

TEST(RampPreview, TheLongestRampIsComputedAtOnceAndDrawnByItsCorners) {
  const auto start = std::chrono::steady_clock::now();
  const RampPreview p = ComputeRampPreview(Ramp(0, 0xFFFFFFFFu, 1, 1, 65535, 65535));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(p.up.steps, 4294967295u);
  size_t points = 0;
  for (const auto& seg : p.curve) points += seg.points.size();
  EXPECT_LT(points, 20u);
}

// The system clocks the entries allow, from 1e-6 MHz through both dividers to 250 MHz × 32 × 2: every figure of
// the slowest and the fastest ramp is computed, shown and exported without leaving its numbers' range.
TEST(RampPreview, TheSlowestAndFastestClocksGiveEveryFigure) {
  for (const double clk : {0.000001 / 4, 16000.0}) {
    for (const RampSetup& s :
         {Ramp(0, 0xFFFFFFFFu, 1, 1, 65535, 65535, clk), Ramp(0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1, 1, clk)}) {
      const RampPreview p = ComputeRampPreview(s);
      EXPECT_FALSE(RampFigureRows(p).empty()) << clk;
      EXPECT_FALSE(RampCurveCsv(p).empty()) << clk;
    }
  }
}

TEST(RampPreview, CurveFollowsTheControlBits) {
  RampSetup s = Ramp(0, 1u << 31, 1u << 29, 1u << 30, 250, 500);  // 0 -> 125 MHz in 4 steps, back in 2
  auto kinds = [](const RampPreview& p) {
    std::string k;
    for (const auto& seg : p.curve) k += "RDXF"[static_cast<int>(seg.kind)];
    return k;
  };
  RampPreview p = ComputeRampPreview(s);
  EXPECT_EQ(kinds(p), "RDFD");
  const auto& rise = p.curve[0].points;
  ASSERT_EQ(rise.size(), 9u);  // start and two corners per step
  EXPECT_DOUBLE_EQ(rise.back().t, 4.0);
  EXPECT_DOUBLE_EQ(rise.back().v, 125.0);
  EXPECT_DOUBLE_EQ(p.curve[2].points.back().v, 0.0);
  s.noDwell = true;
  EXPECT_EQ(kinds(ComputeRampPreview(s)), "RXFX");
  s.stateTrigger = true;
  EXPECT_EQ(kinds(ComputeRampPreview(s)), "RXFXRXFX");
  s.phase = true;
  p = ComputeRampPreview(s);
  EXPECT_STREQ(RampUnit(s), "Deg");
  EXPECT_DOUBLE_EQ(p.curve[0].points.back().v, 180.0);
}

TEST(RampPreview, SetupComesFromTheRegisterBits) {
  const std::string reg0 = std::string(19, '0') + "1" + "0011" + std::string(8, '0');  // bits 12, 9, 8
  const std::string reg6 =
      "00000000000000000000000000001010"
      "00000000000000000000000000000011";
  const std::string reg7 =
      "00000000000000000000000000000010"
      "00000000000000000000000000000001";
  const std::string reg8 =
      "0000000000000101"
      "0000000000000100";
  const RampSetup s = RampSetupFromRegs(reg0, reg6, reg7, reg8, 250, 7);
  EXPECT_EQ(s.limit0, 3u);
  EXPECT_EQ(s.limit1, 10u);
  EXPECT_EQ(s.risingStep, 1u);
  EXPECT_EQ(s.fallingStep, 2u);
  EXPECT_EQ(s.risingRR, 4u);
  EXPECT_EQ(s.fallingRR, 5u);
  EXPECT_TRUE(s.phase && s.noDwell && s.stateTrigger);
  EXPECT_EQ(s.direction, 3);
  EXPECT_EQ(RampSetupFromRegs("", "", "", "", 250, 4).direction, 0);
}

TEST(RampPreview, FiguresAndCsvSpeakTheRampsUnits) {
  SetDecimalSepSource([] { return std::string("."); });
  const RampPreview p = ComputeRampPreview(Ramp(0, 1u << 31, 300000000, 1u << 30, 250, 500));
  const auto rows = RampFigureRows(p);
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[0].label, "Steps");
  EXPECT_EQ(rows[0].up, "8");
  EXPECT_EQ(rows[0].down, "2");
  EXPECT_EQ(rows[1].up, "8.0000 µs");
  EXPECT_EQ(rows[2].up, "122.236087918 MHz");  // 7 * 300000000 words
  EXPECT_EQ(rows[3].up, "2.763912082 MHz");
  EXPECT_EQ(rows[3].down, "0 (exact)");
  EXPECT_EQ(rows[5].up, "0.058207661 Hz");
  const std::string csv = RampCurveCsv(p);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "time_us,frequency_mhz,segment");
  EXPECT_NE(csv.find("\n8,125,rising\n"), std::string::npos);
  SetDecimalSepSource({});
}

// The CSV's lines after its header, each split at its commas; `notes` receives the lines before the header.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv, std::vector<std::string>* notes = nullptr) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(csv);
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (!header) {
      header = line.rfind("time_us,", 0) == 0;
      if (!header && notes) notes->push_back(line);
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, ',');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

// A 1000-step ramp exports all of its steps, each as the time it is taken with the value before and after it, in
// exact decimals: 2^22 words at 250 MHz are 0.244140625 MHz, 3 periods 0.012 µs.
TEST(RampPreview, CsvListsEveryStepInExactDecimals) {
  const uint32_t step = 1u << 22;
  const RampPreview p = ComputeRampPreview(Ramp(0, 1000 * step, step, 1, 3, 3));
  const auto rows = CsvRows(RampCurveCsv(p));
  std::vector<std::vector<std::string>> rising;
  for (const auto& r : rows)
    if (r.at(2) == "rising") rising.push_back(r);
  ASSERT_EQ(rising.size(), 2001u);
  const Decimal mhzPerStep = Decimal::Parse("0.244140625");
  for (uint32_t k = 1; k <= 1000; ++k) {
    const auto& taken = rising[2 * k - 1];
    const auto& reached = rising[2 * k];
    EXPECT_EQ(Decimal::Parse(taken[0]), Decimal(12 * k) / Decimal(1000)) << k;
    EXPECT_EQ(taken[0], reached[0]) << k;
    EXPECT_EQ(Decimal::Parse(taken[1]), Decimal(k - 1) * mhzPerStep) << k;
    EXPECT_EQ(Decimal::Parse(reached[1]), Decimal(k) * mhzPerStep) << k;
  }
  EXPECT_EQ(rising.back()[1], "244.140625");
  // One-word steps: every digit of 250 / 2^32 MHz.
  EXPECT_EQ(CsvRows(RampCurveCsv(ComputeRampPreview(Ramp(0, 3, 1, 1, 1, 1)))).at(2).at(1),
            "0.0000000582076609134674072265625");
  // A phase ramp: a third of the circle in whole words, exact.
  RampSetup phase = Ramp(0, 0x55555555u, 0x55555555u, 1, 1, 1);
  phase.phase = true;
  EXPECT_EQ(CsvRows(RampCurveCsv(ComputeRampPreview(phase))).at(2).at(1), "119.99999997206032276153564453125");
}

// Past 100,000 rows a sweep is given by its corners and a line ahead of the header says so; the other sweep is still
// listed step by step when it fits.
TEST(RampPreview, CsvBoundsItsRowsAndSaysSo) {
  struct Case {
    uint32_t risingSteps;
    size_t risingRows;
    bool noted;
  } cases[] = {{49996, 99993, false}, {49997, 2, true}, {0xFFFFFFFFu, 2, true}};
  for (const auto& c : cases) {
    const RampPreview p = ComputeRampPreview(Ramp(0, c.risingSteps, 1, c.risingSteps, 1, 1));
    std::vector<std::string> notes;
    const auto rows = CsvRows(RampCurveCsv(p), &notes);
    EXPECT_LE(rows.size(), kRampCsvRows) << c.risingSteps;
    const auto rising = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.at(2) == "rising"; });
    const auto falling = std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r.at(2) == "falling"; });
    EXPECT_EQ(static_cast<size_t>(rising), c.risingRows) << c.risingSteps;
    EXPECT_EQ(falling, 3) << "one step, listed";
    ASSERT_EQ(notes.size(), c.noted ? 1u : 0u) << c.risingSteps;
    if (c.noted)
      EXPECT_EQ(notes[0].rfind("# the rising sweep has " + std::to_string(c.risingSteps) + " steps, too many", 0), 0u);
  }
}

}  // namespace
