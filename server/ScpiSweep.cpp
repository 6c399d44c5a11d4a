// Sweeps on the ramp generator as signal generators script them: the limits as STARt/STOP or CENTer/SPAN, the step
// as STEP or POINts, the step interval as DWELl or the whole sweep's TIME. The chip holds only the words (two limits,
// two steps, two intervals), so every coupling is worked out in words: a setting the words cannot make exactly becomes
// the nearest they can, and every query answers what the words make, by the ramp preview's arithmetic (steps until
// the limit, the last one clamped; the sweep time as steps × interval).
#include "server/ScpiSweep.h"

#include <algorithm>

#include "chip/RampDirection.h"
#include "chip/WordRules.h"
#include "chip/modRampParams.h"
#include "regmap/ChipRegs.h"
#include "regmap/Decimal.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiTrigger.h"
#include "server/ScpiValues.h"
#include "server/ScpiWords.h"

namespace scpi {

RunMode ModeOf(ScpiChip& chip) {
  if (chip.ControlField(kFieldDirectSwitch) == 1) return RunMode::List;
  if (chip.ControlField(kFieldRampEnable) == 1) return RunMode::Sweep;
  return RunMode::Fixed;
}

RampPreview PreviewOf(ScpiChip& chip) { return ComputeRampPreview(chip.Ramp()); }

std::optional<std::string> SweepProblem(ScpiChip& chip) {
  const RampSetup s = chip.Ramp();
  if (s.limit0 >= s.limit1) return "STARt is not below STOP";
  if (s.risingStep == 0) return "the step is 0";
  if (s.risingRR == 0) return "the dwell is 0";
  return std::nullopt;
}

namespace {

int F(RampField f) { return static_cast<int>(f); }

// The fields one kind of sweep sets, and how its words sit in the ramp accumulator (the whole 32-bit halves of
// registers 6 and 7): a frequency word is the accumulator, a phase word its top 14 bits.
struct View {
  RampField start, stop, rising, falling;
  uint64_t unit;  // accumulator counts per word count
  uint64_t maxWord;
};
constexpr View kFrequencyView{RampField::Freq0, RampField::Freq1, RampField::RisingDFW, RampField::FallingDFW, 1,
                              kMaxFTW};
constexpr View kPhaseView{RampField::Phase0,     RampField::Phase1, RampField::RisingDPW,
                          RampField::FallingDPW, uint64_t{1} << 18, kMaxPOW};

// The sweep the ramp runs: phase when register 0 says the ramp drives the phase.
const View& DestinationView(ScpiChip& chip) {
  return chip.ControlField(kFieldRampPhase) == 1 ? kPhaseView : kFrequencyView;
}

// The steps of the rising sweep whatever its interval (the preview counts none for an interval of 0): until the
// limit, the last one clamped; 0 when the sweep has no span or no step.
uint64_t StepsOf(RampSetup s) {
  s.risingRR = std::max<uint32_t>(s.risingRR, 1);
  const RampPreview p = ComputeRampPreview(s);
  return p.up.moves ? p.up.steps : 0;
}

// The step word of `view` whose sweep over the span of `s` takes the number of steps nearest `target` (the fewer on a
// tie): the steps fall as the step grows, so the word is the first one that takes no more than `target`, or the one
// before it. The accumulator bits below a phase word stay as they are.
uint64_t StepWordFor(const RampSetup& s, uint64_t target, const View& view) {
  const uint64_t span = uint64_t{s.limit1} - s.limit0;
  const uint64_t low = s.risingStep % view.unit;
  const auto steps = [&](uint64_t word) {
    const uint64_t q = word * view.unit + low;
    return (span + q - 1) / q;
  };
  const uint64_t atLeast = (span + target - 1) / target;  // the smallest accumulator step taking <= target steps
  uint64_t word = atLeast > low ? (atLeast - low + view.unit - 1) / view.unit : 1;
  word = std::clamp<uint64_t>(word, 1, view.maxWord);
  // (A word held at the largest may still take more steps than asked: it is then the nearest there is.)
  if (const uint64_t at = steps(word); word > 1 && at <= target && steps(word - 1) - target < target - at) --word;
  return word;
}

// The limits written, with the steps coupled as the standard couples them: a sweep that ran keeps its number of
// points when its span changes, so the step follows the span (the dwell stays, and so does the sweep time).
void SetLimits(Call& c, const View& view, uint64_t start, uint64_t stop) {
  std::vector<std::pair<int, long long>> words{{F(view.start), static_cast<long long>(start)},
                                               {F(view.stop), static_cast<long long>(stop)}};
  const uint64_t steps = StepsOf(c.chip.Ramp());
  const RampSetup after = c.chip.Ramp(words);
  if (steps > 0 && after.limit1 > after.limit0) {
    const auto step = static_cast<long long>(StepWordFor(after, steps, view));
    words.push_back({F(view.rising), step});
    words.push_back({F(view.falling), step});
  }
  c.chip.SetRampWords(words);
  c.instrument.SweepChanged();
}

void CheckLimits(Call& c, long long start, long long stop) {
  if (start < 0 || stop < 0 || start > kMaxFTW || stop > kMaxFTW)
    throw ExecError{kDataOutOfRange, "the sweep would leave 0 to " + FrequencyText(c, kMaxFTW) + " Hz"};
}

long long Word(Call& c, RampField f) { return c.chip.RampWord(F(f)); }

// ---- the limits ----

CommandEntry LimitEntry(const char* header, bool stop, const View& view) {
  const bool phase = view.unit != 1;
  return {Pattern(header),
          [stop, &view, phase](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const uint64_t w =
                phase ? static_cast<uint64_t>(PhaseWord(c.Params()[0])) : FrequencyWord(c, c.Params()[0]);
            const auto other = static_cast<uint64_t>(Word(c, stop ? view.start : view.stop));
            SetLimits(c, view, stop ? other : w, stop ? w : other);
          },
          [stop, &view, phase](Call& c) {
            const auto w = static_cast<uint64_t>(Word(c, stop ? view.stop : view.start));
            if (phase) {
              if (PhaseLimitQuery(c)) return;
              c.answer = ExactPhaseText(static_cast<int>(w));
            } else {
              if (FrequencyLimitQuery(c)) return;
              c.answer = FrequencyText(c, w);
            }
          }};
}

// The word nearest the centre c minus half the span s (s may be odd, and negative), exactly: round(c') - s/2 for an
// even span, floor(c') - (s - 1)/2 for an odd one, c' being c in words.
long long StartAbout(Call& c, const ExactNumber& centreMHz, long long span) {
  const double clk = SysClk(c);
  if (centreMHz.negative && !centreMHz.IsZero()) throw ExecError{kDataOutOfRange, "a centre below 0"};
  if (span % 2 == 0) return static_cast<long long>(*RoundedWord(centreMHz, clk, 32)) - span / 2;
  return static_cast<long long>(*FlooredWord(centreMHz, clk, 32)) - (span - 1) / 2;
}

void SetCentre(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const ExactNumber centre = FrequencyValue(c, c.Params()[0]);
  const long long span = Word(c, RampField::Freq1) - Word(c, RampField::Freq0);
  const long long start = StartAbout(c, centre, span);
  CheckLimits(c, start, start + span);
  SetLimits(c, kFrequencyView, static_cast<uint64_t>(start), static_cast<uint64_t>(start + span));
}

void SetSpan(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const auto span = static_cast<long long>(FrequencyWord(c, c.Params()[0]));
  // The centre stays: start = (start + stop - span) / 2, a half word up.
  const long long sum = Word(c, RampField::Freq0) + Word(c, RampField::Freq1);
  const long long twice = sum - span + 1;
  const long long start = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
  CheckLimits(c, start, start + span);
  SetLimits(c, kFrequencyView, static_cast<uint64_t>(start), static_cast<uint64_t>(start + span));
}

std::string SignedFrequencyText(Call& c, long long words) {
  const std::string text = FrequencyText(c, static_cast<uint64_t>(words < 0 ? -words : words));
  return words < 0 ? "-" + text : text;
}

void AddLimitCommands(std::vector<CommandEntry>& t) {
  t.push_back(LimitEntry("[SOURce[1]:]FREQuency:STARt", false, kFrequencyView));
  t.push_back(LimitEntry("[SOURce[1]:]FREQuency:STOP", true, kFrequencyView));
  t.push_back({Pattern("[SOURce[1]:]FREQuency:CENTer"), SetCentre, [](Call& c) {
                 if (FrequencyLimitQuery(c)) return;
                 c.answer = FrequencyText(c, Word(c, RampField::Freq0) + Word(c, RampField::Freq1), 33);
               }});
  t.push_back({Pattern("[SOURce[1]:]FREQuency:SPAN"), SetSpan, [](Call& c) {
                 if (FrequencyLimitQuery(c)) return;
                 c.answer = SignedFrequencyText(c, Word(c, RampField::Freq1) - Word(c, RampField::Freq0));
               }});
  t.push_back(LimitEntry("[SOURce[1]:]PHASe:STARt", false, kPhaseView));
  t.push_back(LimitEntry("[SOURce[1]:]PHASe:STOP", true, kPhaseView));
}

// ---- steps and points ----

CommandEntry Step(const char* header, std::vector<RampField> fields, bool phase) {
  return {Pattern(header),
          [fields, phase](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const long long word = phase ? PhaseWord(c.Params()[0]) : FrequencyWord(c, c.Params()[0]);
            std::vector<std::pair<int, long long>> words;
            for (const RampField f : fields) words.push_back({F(f), word});
            c.chip.SetRampWords(words);
            c.instrument.SweepChanged();
          },
          [fields, phase](Call& c) {
            const auto word = static_cast<uint64_t>(Word(c, fields[0]));
            if (phase) {
              if (PhaseLimitQuery(c)) return;
              c.answer = ExactPhaseText(static_cast<int>(word));
            } else {
              if (FrequencyLimitQuery(c)) return;
              c.answer = FrequencyText(c, word);
            }
          }};
}

// The points of the sweep: the steps until the limit and the start; 1 for a sweep that does not move.
uint64_t PointsOf(ScpiChip& chip) { return StepsOf(chip.Ramp()) + 1; }

// The most points a sweep of this span can have: a step of one word.
uint64_t MaxPoints(ScpiChip& chip) {
  RampSetup s = chip.Ramp();
  const View& view = DestinationView(chip);
  s.risingStep = static_cast<uint32_t>(view.unit + s.risingStep % view.unit);
  return StepsOf(s) + 1;
}

void SetPoints(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const RampSetup s = c.chip.Ramp();
  if (s.limit1 <= s.limit0) throw ExecError{kSettingsConflict, "STOP is not above STARt: the sweep has one point"};
  const uint64_t most = MaxPoints(c.chip);
  const auto points = static_cast<uint64_t>(Whole(c.Params()[0], 2, static_cast<long long>(most), 2));
  const View& view = DestinationView(c.chip);
  const auto step = static_cast<long long>(StepWordFor(s, points - 1, view));
  c.chip.SetRampWords({{F(view.rising), step}, {F(view.falling), step}});
  c.instrument.SweepChanged();
}

void AddStepCommands(std::vector<CommandEntry>& t) {
  using R = RampField;
  t.push_back(Step("[SOURce[1]:]FREQuency:STEP", {R::RisingDFW, R::FallingDFW}, false));
  t.push_back(Step("[SOURce[1]:]FREQuency:STEP:RISing", {R::RisingDFW}, false));
  t.push_back(Step("[SOURce[1]:]FREQuency:STEP:FALLing", {R::FallingDFW}, false));
  t.push_back(Step("[SOURce[1]:]PHASe:STEP", {R::RisingDPW, R::FallingDPW}, true));
  t.push_back(Step("[SOURce[1]:]PHASe:STEP:RISing", {R::RisingDPW}, true));
  t.push_back(Step("[SOURce[1]:]PHASe:STEP:FALLing", {R::FallingDPW}, true));
  t.push_back({Pattern("[SOURce[1]:]SWEep:POINts"), SetPoints, [](Call& c) {
                 if (LimitQuery(c, 2, std::max<uint64_t>(MaxPoints(c.chip), 2), 2,
                                [](uint64_t n) { return std::to_string(n); }))
                   return;
                 c.answer = std::to_string(PointsOf(c.chip));
               }});
}

// ---- dwell and time ----

constexpr double kUsPerSecond = 1e6;

// Seconds of `word` intervals of the system clock.
std::string IntervalText(Call& c, uint64_t periods) {
  return ShortText(static_cast<double>(periods) / (SysClk(c) * kUsPerSecond));
}

int DwellWord(Call& c, const Param& p) {
  const double clk = SysClk(c);
  const double seconds = Numeric(p, Quantity::Time, {0, CalculateRRTime(kRampRateMax, clk) / kUsPerSecond, 0});
  return std::clamp(CalculateRRWord(PlainNumberText(seconds * kUsPerSecond), clk), 0, kRampRateMax);
}

CommandEntry Dwell(const char* header, std::vector<RampField> fields) {
  return {Pattern(header),
          [fields](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const long long word = DwellWord(c, c.Params()[0]);
            std::vector<std::pair<int, long long>> words;
            for (const RampField f : fields) words.push_back({F(f), word});
            c.chip.SetRampWords(words);
            c.instrument.SweepChanged();
          },
          [fields](Call& c) {
            if (LimitQuery(c, 0, kRampRateMax, 0, [&c](uint64_t w) { return IntervalText(c, w); })) return;
            c.answer = IntervalText(c, static_cast<uint64_t>(Word(c, fields[0])));
          }};
}

// The sweep time is the steps times the interval: a time sets the interval nearest time / steps.
void SetTime(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  const uint64_t steps = StepsOf(c.chip.Ramp());
  if (steps == 0) throw ExecError{kSettingsConflict, "the sweep does not move: it has no time"};
  const double clk = SysClk(c);
  const Param& p = c.Params()[0];
  const Range range{0, static_cast<double>(steps) * kRampRateMax / (clk * kUsPerSecond), 0};
  long long word = 0;
  if (const std::string limit = Limit(p); !limit.empty()) {
    word = limit == "MAX" ? kRampRateMax : 0;
  } else {
    const double seconds = Numeric(p, Quantity::Time, range);
    // Decimal arithmetic, so that a time made of whole intervals gives exactly their word.
    const Decimal periods = Decimal::FromDouble(seconds) * Decimal::FromDouble(clk) * Decimal(1000000) / Decimal(steps);
    word = std::clamp<long long>(periods.Round(0, Decimal::Rounding::HalfAwayFromZero).ToInt64(), 0, kRampRateMax);
  }
  c.chip.SetRampWords({{F(RampField::RisingRR), word}, {F(RampField::FallingRR), word}});
  c.instrument.SweepChanged();
}

std::string TimeText(const RampSweep& sweep) {
  return sweep.moves ? ShiftPoint(sweep.time.ToString(), -6) : std::string("0");
}

void AddTimeCommands(std::vector<CommandEntry>& t) {
  using R = RampField;
  t.push_back(Dwell("[SOURce[1]:]SWEep:DWELl", {R::RisingRR, R::FallingRR}));
  t.push_back(Dwell("[SOURce[1]:]SWEep:DWELl:RISing", {R::RisingRR}));
  t.push_back(Dwell("[SOURce[1]:]SWEep:DWELl:FALLing", {R::FallingRR}));
  t.push_back({Pattern("[SOURce[1]:]SWEep:TIME"), SetTime, [](Call& c) {
                 const uint64_t steps = StepsOf(c.chip.Ramp());
                 if (LimitQuery(c, 0, steps * kRampRateMax, 0, [&c](uint64_t w) { return IntervalText(c, w); })) return;
                 c.answer = TimeText(PreviewOf(c.chip).up);
               }});
  t.push_back({Pattern("[SOURce[1]:]SWEep:SPACing"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 if (Choice(c.Params()[0], {"LINear", "LOGarithmic"}) != 0)
                   throw ExecError{kIllegalParameterValue, "the ramp steps linearly"};
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = "LIN";
               }});
}

// ---- direction and mode ----

void Direction(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  static constexpr RampDirection kChoices[] = {RampDirection::Up, RampDirection::Down, RampDirection::Bidirectional,
                                               RampDirection::Stop};
  const RampDirection d = kChoices[Choice(c.Params()[0], {"UP", "DOWN", "BIDirectional", "STOP"})];
  if (d != RampDirection::Stop) c.instrument.Trigger().SetDirection(d);
  // The direction is the profile the DRG window's direction buttons select, and acts at once as they do.
  c.chip.SelectProfile(ProfileOf(d));
}

void DirectionQuery(Call& c) {
  ExpectCount(c.Params(), 0, 0);
  static constexpr const char* kNames[] = {"STOP", "UP", "DOWN", "BID"};  // in RampDirection order
  c.answer = kNames[static_cast<int>(DirectionOfProfile(c.chip.ActiveProfile()))];
}

// FREQuency:MODE CW|FIXed|SWEep|LIST and PHASe:MODE FIXed|SWEep: the ramp generator on, driving frequency or phase,
// or (LIST) the chip playing its profiles in direct switch mode.
CommandEntry Mode(const char* header, int destination) {
  const bool frequency = destination == 0;
  return {Pattern(header),
          [destination, frequency](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const size_t choice = frequency ? Choice(c.Params()[0], {"CW", "FIXed", "SWEep", "LIST"})
                                            : 1 + Choice(c.Params()[0], {"FIXed", "SWEep"});
            const bool rampHere = static_cast<int>(c.chip.ControlField(kFieldRampPhase)) == destination;
            if (choice == 2) {
              c.chip.SetControlFields({{kFieldRampEnable, 1}, {kFieldRampPhase, destination}, {kFieldDirectSwitch, 0}});
              c.instrument.SweepChanged();
            } else if (choice == 3) {
              c.chip.SetControlFields({{kFieldDirectSwitch, 1}});
            } else if (rampHere || frequency) {
              std::vector<std::pair<RegField, uint64_t>> fields{{kFieldDirectSwitch, 0}};
              if (rampHere) fields.push_back({kFieldRampEnable, 0});
              c.chip.SetControlFields(fields);
            }
            c.instrument.Trigger().Stop();
            if (c.instrument.Trigger().Continuous()) c.instrument.Trigger().SetContinuous(true);
          },
          [destination, frequency](Call& c) {
            ExpectCount(c.Params(), 0, 0);
            const RunMode mode = ModeOf(c.chip);
            const bool here = static_cast<int>(c.chip.ControlField(kFieldRampPhase)) == destination;
            if (mode == RunMode::List && frequency)
              c.answer = "LIST";
            else if (mode == RunMode::Sweep && here)
              c.answer = "SWE";
            else
              c.answer = frequency ? "CW" : "FIX";
          }};
}

}  // namespace

void AddSweepCommands(std::vector<CommandEntry>& t) {
  AddLimitCommands(t);
  AddStepCommands(t);
  AddTimeCommands(t);
  t.push_back({Pattern("[SOURce[1]:]SWEep:DIRection"), Direction, DirectionQuery});
  t.push_back(Mode("[SOURce[1]:]FREQuency:MODE", 0));
  t.push_back(Mode("[SOURce[1]:]PHASe:MODE", 1));
}

}  // namespace scpi
