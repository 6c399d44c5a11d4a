#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regmap/Decimal.h"

// What the ramp words programme, worked out in closed form (a ramp may have 2^32 - 1 steps; none is iterated):
// steps, sweep times, the last value reached by whole steps and the clamped remainder at each limit, warnings,
// and the vertices of the curve to draw.
//
// The ramp accumulator is the whole 32-bit half of each register: limit 0 in register 6 bits 31..0, limit 1 in bits
// 63..32, the rising and falling step sizes in register 7, the intervals in register 8. A frequency ramp counts
// SysClk / 2^32 MHz per LSB, a phase ramp 360 / 2^32 degrees (the phase fields are the top 14 bits of each half).
// The rising sweep climbs from limit 0 by the rising step once per rising interval; when a step would pass limit 1
// the accumulator is held at the limit, so the last step is clamped. The falling sweep runs the other way.

struct RampSetup {
  uint32_t limit0 = 0, limit1 = 0;
  uint32_t risingStep = 0, fallingStep = 0;
  uint32_t risingRR = 0, fallingRR = 0;  // 16-bit ramp-rate words: interval = word / SysClk µs
  bool phase = false;                    // register 0 bit 12: ramp destination
  bool noDwell = false;                  // bit 8: sweep and return
  bool stateTrigger = false;             // bit 9: sweep and repeat
  int direction = 0;                     // ProfileOf(RampDirection): 0 stop, 1 up, 2 down, 3 both ways
  double sysClk = 0;                     // MHz
};

// The set-up from register texts (binary, most significant bit first) of registers 0, 6, 7 and 8, the system clock
// and the board's active profile.
RampSetup RampSetupFromRegs(const std::string& reg0, const std::string& reg6, const std::string& reg7,
                            const std::string& reg8, double sysClk, int activeProfile);

struct RampSweep {
  bool moves = false;           // a positive span, a non-zero step and a non-zero interval
  uint64_t steps = 0;           // steps until the limit is reached (the last one clamped when it does not divide)
  uint64_t wholeSteps = 0;      // floor(span / step)
  uint64_t lastWord = 0;        // the accumulator after the whole steps
  uint64_t shortWords = 0;      // distance from there to the limit (0: the step divides the span)
  uint64_t overshootWords = 0;  // how far one more whole step would pass the limit (0 when exact)
  Decimal time;                 // µs: steps * interval word / SysClk (0 without a clock)
};

enum class RampSegmentKind { Rising, Dwell, Return, Falling };

struct RampPoint {
  double t;  // µs
  double v;  // MHz or degrees
};

struct RampSegment {
  RampSegmentKind kind;
  std::vector<RampPoint> points;  // vertices in time order
};

struct RampPreview {
  RampSetup setup;
  RampSweep up, down;
  std::vector<std::string> warnings;
  std::vector<RampSegment> curve;
};

// Staircases of up to this many steps are drawn step by step, longer ones by their corner points (the same line
// at any width a screen can show).
inline constexpr uint64_t kRampDrawnSteps = 400;

RampPreview ComputeRampPreview(const RampSetup& s);

// Unit of the ramp ("MHz" or "Deg") and the value of accumulator word `w` in it.
const char* RampUnit(const RampSetup& s);
double RampValue(const RampSetup& s, uint64_t w);

// The figures as display rows: label, rising text, falling text (an empty falling text spans both columns).
struct RampFigureRow {
  std::string label, up, down;
};
std::vector<RampFigureRow> RampFigureRows(const RampPreview& p);

// The drawn curve as CSV: a header line and one line per vertex ("time_us,<value column>,segment"), point as the
// decimal separator, LF line ends.
std::string RampCurveCsv(const RampPreview& p);
