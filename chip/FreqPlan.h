#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The frequency plan of one tone: where the DAC's images and its folded harmonics land, worked out from the tuning
// word and the system clock fs before anything goes on the bench.
//
// Every line of the plan is a whole number of the word's steps, fs / 2^32 each (n·fs ± f and k·f folded back are
// all whole multiples of the step when f is), so positions, distances, zones and the band and clearance tests are
// exact integer work; only the sin(x)/x levels and the MHz values for display are doubles. The exact MHz text of a
// position is PlanExactMHz.

inline constexpr int kPlanWordBits = 32;
inline constexpr uint64_t kPlanFullScale = uint64_t{1} << kPlanWordBits;  // fs, in steps
inline constexpr uint64_t kPlanNyquist = kPlanFullScale / 2;              // fs / 2, in steps

inline constexpr int kPlanMinHarmonics = 2;
inline constexpr int kPlanMaxHarmonics = 100;
inline constexpr int kPlanMaxZones = 64;

struct FreqPlanSettings {
  int harmonics = 15;  // N: the orders 2..N are folded (kPlanMinHarmonics..kPlanMaxHarmonics)
  int zones = 3;       // the images are listed from 0 up to zones · fs / 2 (1..kPlanMaxZones)
  double bandMHz = 1;  // width of the band of interest, centred on the carrier; 0: no band
};

// The fundamental (n = 0) or an image n·fs ± f.
struct PlanImage {
  uint64_t steps = 0;  // its frequency, in steps of fs / 2^32
  int n = 0;           // the multiple of fs it sits beside
  int sign = +1;       // +1: n·fs + f, -1: n·fs - f
  int zone = 1;        // Nyquist zone, 1 = 0..fs/2 (a frequency on a boundary belongs to the zone below it)
  double levelDb = 0;  // dB relative to an ideal DAC's output at f: 20·log10|sin(πx/fs) / (πx/fs)|; -inf on a
                       // multiple of fs (only for f = 0)
};

// The harmonic k·f as the sampled output carries it: folded into 0..fs/2.
struct PlanHarmonic {
  int order = 2;               // k
  uint64_t steps = 0;          // the alias, in steps (0..2^31)
  int zone = 1;                // the Nyquist zone k·f lies in before folding (boundaries belong to the zone below)
  uint64_t distanceSteps = 0;  // |alias - carrier|, in steps
  bool inBand = false;         // closer to the carrier than half the band's width
};

struct FreqPlan {
  double sysClkMHz = 0;
  uint32_t word = 0;              // the tuning word as given
  uint64_t carrierSteps = 0;      // the tone in the first zone: the word, or 2^32 - word above fs/2
  bool aboveNyquist = false;      // the word's frequency lies above fs/2, so the DAC's first-zone output is fs - f
  std::vector<PlanImage> images;  // the fundamental, then the images, ascending; coincident lines once
  std::vector<PlanHarmonic> harmonics;  // orders 2..N
  std::optional<size_t> closest;        // index of the harmonic nearest the carrier (the lowest order on a tie)
  uint64_t bandHalfSteps = 0;           // a harmonic closer than this (steps) is in the band of interest
  double bandMHz = 0;
};

// The plan of tuning word `word` at system clock `sysClkMHz`. Nothing for a clock that is not above 0 and finite;
// the harmonics and zones are clipped into their ranges, a negative or not finite band counts as 0.
std::optional<FreqPlan> MakeFreqPlan(uint32_t word, double sysClkMHz, const FreqPlanSettings& settings = {});

// "f" for the fundamental, "fs-f", "fs+f", "2fs-f", ... for the images.
std::string PlanLineName(const PlanImage& image);

// One spur of the plan, image or folded harmonic, as the spur table lists it.
struct PlanSpur {
  bool harmonic = false;          // a folded harmonic; else an image of the carrier
  std::string name;               // "fs-f", "2fs+f"; "2f", "15f"
  uint64_t steps = 0;             // where it lands, in steps
  int zone = 1;                   // an image's zone; the zone a harmonic came from
  uint64_t distanceSteps = 0;     // from the carrier, in steps
  std::optional<double> levelDb;  // an image's sin(x)/x level; a harmonic's depends on the DAC
  bool inBand = false;
};

// The images (not the fundamental) and the folded harmonics of `plan`, nearest the carrier first; on equal
// distance the harmonics by order, then the images by frequency.
std::vector<PlanSpur> SpursByDistance(const FreqPlan& plan);

// The plan as CSV: a header line, then the fundamental and every spur of SpursByDistance, with the exact MHz text
// of each position. Columns: line,kind,frequency_mhz,steps,zone,distance_mhz,level_db,in_band. Lines end in "\n".
std::string FreqPlanCsv(const FreqPlan& plan);

// sin(πx/fs) / (πx/fs) for x = `steps` of fs / 2^32, in dB (0 at 0, -inf on every multiple of fs).
double ZohLevelDb(uint64_t steps);

// The Nyquist zone of a frequency in steps: 1 for 0..fs/2, 2 above it up to fs, ... (boundaries to the zone below).
int NyquistZone(uint64_t steps);

// `steps` · fs / 2^32 in MHz, as a double (for display and drawing).
double PlanMHz(uint64_t steps, double sysClkMHz);
// The same exactly, every digit (the clock taken at its 15 significant digits, as the word conversions take it):
// 1717986918 steps at 250 MHz give "99.999999976716935634613037109375". "0" for a clock that is not above 0.
std::string PlanExactMHz(uint64_t steps, double sysClkMHz);
// The number of steps in `mhz`, rounded up (Ceil) or down (Floor), computed exactly from the 15-significant-digit
// values of both; 0 for a negative or not finite value, saturated at UINT64_MAX.
uint64_t PlanStepsCeil(double mhz, double sysClkMHz);
uint64_t PlanStepsFloor(double mhz, double sysClkMHz);

// ---- the spur-clear search ----

struct SpurClearSettings {
  double toleranceMHz = 1;      // how far from the wanted frequency a word may lie
  double minDistanceMHz = 0.5;  // how close to the carrier no folded harmonic may come
  int harmonics = 15;           // up to this order (kPlanMinHarmonics..kPlanMaxHarmonics)
  size_t maxResults = 8;        // the nearest ranges kept
};

// A run of neighbouring words that are all spur-clear.
struct SpurClearRange {
  uint32_t first = 0, last = 0;  // the words, inclusive
  uint32_t nearest = 0;          // the word of the run nearest the wanted one
};

struct SpurClearResult {
  uint32_t wanted = 0;
  uint64_t toleranceSteps = 0;    // |word - wanted| <= this
  uint64_t minDistanceSteps = 0;  // every folded harmonic at least this far from the carrier
  bool wantedIsClear = false;
  std::vector<SpurClearRange> ranges;  // nearest the wanted word first (the lower on a tie), at most maxResults
  size_t rangesFound = 0;              // within the tolerance, before keeping maxResults
};

// The words within the tolerance of `wanted` whose harmonics 2..N, folded, all stay at least the minimum distance
// from their carrier. The distance of k·f folded from f is the distance of (k-1)·f or of (k+1)·f to the nearest
// multiple of fs, so each order excludes a few intervals of words around multiples of fs/(k±1) and the search
// walks those intervals, not the words: its work grows with N² · tolerance / fs, not with the number of words.
// Nothing for a clock that is not above 0 and finite.
std::optional<SpurClearResult> FindSpurClear(uint32_t wanted, double sysClkMHz, const SpurClearSettings& settings = {});
