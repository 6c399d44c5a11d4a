// The signal source: single tone, ramps, profiles, output, DAC current and the clock. Each setting becomes the word
// the program's windows would make of it; each query answers with the exact value that word makes.
#include <cmath>

#include "board/ClockRange.h"
#include "chip/OpError.h"
#include "chip/RampDirection.h"
#include "chip/WordRules.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "chip/modRampParams.h"
#include "regmap/ChipRegs.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiValues.h"

namespace scpi {

namespace {

constexpr double kHzPerMHz = 1e6;
constexpr int kMHzExp = 6;                // the unit of the word conversions: MHz
constexpr double kMaxPhaseDeg = 359.978;  // the largest phase the program's fields take (word 16383)
constexpr int kMaxMultiplier = 32;
constexpr uint32_t kMaxFTW = 0xFFFFFFFF;
constexpr int kMaxPOW = (1 << kTonePOWBits) - 1;

double SysClk(Call& c) {
  const double clk = c.chip.SysClkMHz();
  if (!(clk > 0)) throw ExecError{kSettingsConflict, "the system clock is 0: set the external clock"};
  return clk;
}

// ---- frequency words ----

Range FrequencyRange(double sysClk) {
  const uint64_t maxWord = (uint64_t{1} << kToneFTWBits) - 1;
  return {0, CalcFout(Decimal(maxWord), sysClk, kToneFTWBits).ToDouble() * kHzPerMHz, 0};
}

std::string RangeDetail(const Range& r, const char* unit) {
  return "range " + ShortText(r.min) + " to " + ShortText(r.max) + unit;
}

// The word of a frequency by the rule every front end shares (chip/WordRules.h): the exact quotient of the value as
// written, an exact half up; MINimum and DEFault are word 0, MAXimum the largest word.
uint32_t FrequencyWord(Call& c, const Param& p) {
  const double sysClk = SysClk(c);
  const std::string limit = Limit(p);
  if (!limit.empty()) return limit == "MAX" ? kMaxFTW : 0;
  if (p.kind == ParamKind::Character) throw ExecError{kIllegalParameterValue, p.text};
  const ExactNumber mhz = ExactValue(p, ::Quantity::Frequency, kMHzExp);
  try {
    return FrequencyWordOf(mhz, sysClk, mhz.Text() + " MHz");
  } catch (const OpError&) {
    throw ExecError{kDataOutOfRange, RangeDetail(FrequencyRange(sysClk), " Hz")};
  }
}

std::string FrequencyText(Call& c, uint32_t word) {
  return ShiftPoint(ExactFrequencyText(word, SysClk(c), kToneFTWBits), 6);
}

// A query with MINimum, MAXimum or DEFault answers the limit; true when it did.
bool LimitQuery(Call& c, const Range& r) {
  ExpectCount(c.Params(), 0, 1);
  if (c.Params().empty()) return false;
  const std::string limit = Limit(c.Params()[0]);
  if (limit.empty()) throw ExecError{kIllegalParameterValue, "MIN, MAX or DEF"};
  c.answer = ShortText(limit == "MIN" ? r.min : limit == "MAX" ? r.max : r.def);
  return true;
}

// ---- phase words ----

const Range kPhaseRange{0, kMaxPhaseDeg, 0};

// The word of a phase by the rule every front end shares; MINimum and DEFault are word 0, MAXimum word 16383.
int PhaseWord(const Param& p) {
  const std::string limit = Limit(p);
  if (!limit.empty()) return limit == "MAX" ? kMaxPOW : 0;
  if (p.kind == ParamKind::Character) throw ExecError{kIllegalParameterValue, p.text};
  const ExactNumber deg = ExactValue(p, ::Quantity::Phase, 0);
  try {
    return PhaseWordOf(deg, deg.Text() + " degrees");
  } catch (const OpError&) {
    throw ExecError{kDataOutOfRange, RangeDetail(kPhaseRange, " deg")};
  }
}

// ---- ramp-rate words ----

Range DwellRange(double sysClk) { return {0, CalculateRRTime(kRampRateMax, sysClk) / 1e6, 0}; }

int DwellWord(Call& c, const Param& p) {
  const double sysClk = SysClk(c);
  const double seconds = Numeric(p, Quantity::Time, DwellRange(sysClk));
  return std::clamp(CalculateRRWord(PlainNumberText(seconds * 1e6), sysClk), 0, kRampRateMax);
}

std::string DwellText(Call& c, long long word) { return ShortText(static_cast<double>(word) / (SysClk(c) * 1e6)); }

// ---- command builders ----

int F(RampField f) { return static_cast<int>(f); }

// A ramp setting on one or two fields of one kind.
CommandEntry RampFrequency(const char* header, std::vector<RampField> fields) {
  return {Pattern(header),
          [fields](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const long long word = FrequencyWord(c, c.Params()[0]);
            std::vector<std::pair<int, long long>> words;
            for (const RampField f : fields) words.push_back({F(f), word});
            c.chip.SetRampWords(words);
          },
          [fields](Call& c) {
            if (LimitQuery(c, FrequencyRange(SysClk(c)))) return;
            c.answer = FrequencyText(c, static_cast<uint32_t>(c.chip.RampWord(F(fields[0]))));
          }};
}

CommandEntry RampPhase(const char* header, std::vector<RampField> fields) {
  return {Pattern(header),
          [fields](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const long long word = PhaseWord(c.Params()[0]);
            std::vector<std::pair<int, long long>> words;
            for (const RampField f : fields) words.push_back({F(f), word});
            c.chip.SetRampWords(words);
          },
          [fields](Call& c) {
            if (LimitQuery(c, kPhaseRange)) return;
            c.answer = ExactPhaseText(static_cast<int>(c.chip.RampWord(F(fields[0]))));
          }};
}

CommandEntry RampDwell(const char* header, std::vector<RampField> fields) {
  return {Pattern(header),
          [fields](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const long long word = DwellWord(c, c.Params()[0]);
            std::vector<std::pair<int, long long>> words;
            for (const RampField f : fields) words.push_back({F(f), word});
            c.chip.SetRampWords(words);
          },
          [fields](Call& c) {
            if (LimitQuery(c, DwellRange(SysClk(c)))) return;
            c.answer = DwellText(c, c.chip.RampWord(F(fields[0])));
          }};
}

// FREQuency:MODE CW|SWEep and PHASe:MODE FIXed|SWEep: the ramp generator on, driving frequency or phase.
CommandEntry RampMode(const char* header, const char* fixedForm, int destination) {
  const std::string fixed = fixedForm;
  return {Pattern(header),
          [destination, fixed](Call& c) {
            ExpectCount(c.Params(), 1, 1);
            const bool sweep = Choice(c.Params()[0], {fixed.c_str(), "SWEep"}) == 1;
            if (sweep) {
              c.chip.SetControlFields({{kFieldRampEnable, 1}, {kFieldRampPhase, destination}});
            } else if (static_cast<int>(c.chip.ControlField(kFieldRampPhase)) == destination) {
              c.chip.SetControlFields({{kFieldRampEnable, 0}});
            }
          },
          [destination, fixed](Call& c) {
            ExpectCount(c.Params(), 0, 0);
            const bool sweep = c.chip.ControlField(kFieldRampEnable) == 1 &&
                               static_cast<int>(c.chip.ControlField(kFieldRampPhase)) == destination;
            std::string shortFixed;
            for (const char ch : fixed)
              if (!std::islower(static_cast<unsigned char>(ch))) shortFixed += ch;
            c.answer = sweep ? "SWE" : shortFixed;
          }};
}

// The ramp direction is the profile the DRG window's direction buttons select.
void Direction(Call& c) {
  ExpectCount(c.Params(), 1, 1);
  static constexpr RampDirection kChoices[] = {RampDirection::Up, RampDirection::Down, RampDirection::Bidirectional,
                                               RampDirection::Stop};
  c.chip.SelectProfile(ProfileOf(kChoices[Choice(c.Params()[0], {"UP", "DOWN", "BIDirectional", "STOP"})]));
}

void DirectionQuery(Call& c) {
  ExpectCount(c.Params(), 0, 0);
  static constexpr const char* kNames[] = {"STOP", "UP", "DOWN", "BID"};  // in RampDirection order
  c.answer = kNames[static_cast<int>(DirectionOfProfile(c.chip.ActiveProfile()))];
}

void AddToneCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("[SOURce:]FREQuency[:CW]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetToneWord(FrequencyWord(c, c.Params()[0]));
               },
               [](Call& c) {
                 if (LimitQuery(c, FrequencyRange(SysClk(c)))) return;
                 c.answer = FrequencyText(c, c.chip.ToneWord());
               }});
  t.push_back({Pattern("[SOURce:]PHASe[:ADJust]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPhaseWord(PhaseWord(c.Params()[0]));
               },
               [](Call& c) {
                 if (LimitQuery(c, kPhaseRange)) return;
                 c.answer = ExactPhaseText(c.chip.PhaseWord());
               }});
}

void AddRampCommands(std::vector<CommandEntry>& t) {
  t.push_back(RampFrequency("[SOURce:]FREQuency:STARt", {RampField::Freq0}));
  t.push_back(RampFrequency("[SOURce:]FREQuency:STOP", {RampField::Freq1}));
  t.push_back(RampFrequency("[SOURce:]FREQuency:STEP", {RampField::RisingDFW, RampField::FallingDFW}));
  t.push_back(RampFrequency("[SOURce:]FREQuency:STEP:RISing", {RampField::RisingDFW}));
  t.push_back(RampFrequency("[SOURce:]FREQuency:STEP:FALLing", {RampField::FallingDFW}));
  t.push_back(RampPhase("[SOURce:]PHASe:STARt", {RampField::Phase0}));
  t.push_back(RampPhase("[SOURce:]PHASe:STOP", {RampField::Phase1}));
  t.push_back(RampPhase("[SOURce:]PHASe:STEP", {RampField::RisingDPW, RampField::FallingDPW}));
  t.push_back(RampPhase("[SOURce:]PHASe:STEP:RISing", {RampField::RisingDPW}));
  t.push_back(RampPhase("[SOURce:]PHASe:STEP:FALLing", {RampField::FallingDPW}));
  t.push_back(RampDwell("[SOURce:]SWEep:DWELl", {RampField::RisingRR, RampField::FallingRR}));
  t.push_back(RampDwell("[SOURce:]SWEep:DWELl:RISing", {RampField::RisingRR}));
  t.push_back(RampDwell("[SOURce:]SWEep:DWELl:FALLing", {RampField::FallingRR}));
  t.push_back({Pattern("[SOURce:]SWEep:DIRection"), Direction, DirectionQuery});
  t.push_back(RampMode("[SOURce:]FREQuency:MODE", "CW", 0));
  t.push_back(RampMode("[SOURce:]PHASe:MODE", "FIXed", 1));
}

void AddProfileCommands(std::vector<CommandEntry>& t) {
  const auto profile = [](Call& c) { return c.Suffix(0, 1, 0, kProfileCount - 1); };
  t.push_back({Pattern("[SOURce:]PROFile#:FREQuency"),
               [profile](Call& c) {
                 const int n = profile(c);
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetProfile(n, FrequencyWord(c, c.Params()[0]), std::nullopt);
               },
               [profile](Call& c) {
                 const int n = profile(c);
                 if (LimitQuery(c, FrequencyRange(SysClk(c)))) return;
                 c.answer = FrequencyText(c, c.chip.ProfileToneWord(n));
               }});
  t.push_back({Pattern("[SOURce:]PROFile#:PHASe"),
               [profile](Call& c) {
                 const int n = profile(c);
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetProfile(n, std::nullopt, PhaseWord(c.Params()[0]));
               },
               [profile](Call& c) {
                 const int n = profile(c);
                 if (LimitQuery(c, kPhaseRange)) return;
                 c.answer = ExactPhaseText(c.chip.ProfilePhaseWord(n));
               }});
  t.push_back({Pattern("[SOURce:]PROFile:SELect"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SelectProfile(static_cast<int>(Whole(c.Params()[0], 0, kProfileCount - 1, 0)));
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = std::to_string(c.chip.ActiveProfile());
               }});
}

Range CurrentRange(Call& c) {
  const double rset = c.chip.DacRsetOhm();
  return {CalcDACCurrent(0, rset), CalcDACCurrent(kDACWordMax, rset), CalcDACCurrent(kDACWordMax, rset)};
}

// M or N of the modulus as the text the modulus rule reads: a whole number without a unit.
std::string ModulusParam(const Param& p) {
  if (p.kind == ParamKind::NonDecimal) return std::to_string(p.whole);
  if (p.kind != ParamKind::Decimal) throw ExecError{kDataTypeError, "a number is expected"};
  if (!p.unit.empty()) throw ExecError{kSuffixNotAllowed, p.unit};
  return p.text;
}

void AddModulusCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("[SOURce:]MODulus:RATio"),
               [](Call& c) {
                 ExpectCount(c.Params(), 2, 2);
                 c.chip.SetModulus(ModulusParam(c.Params()[0]), ModulusParam(c.Params()[1]));
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 const auto [m, n] = c.chip.Modulus();
                 c.answer = m + "," + n;
               }});
}

void AddOutputCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("OUTPut[:STATe]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetControlFields({{kFieldDACPowerDown, Boolean(c.Params()[0]) ? 0u : 1u}});
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.ControlField(kFieldDACPowerDown) == 0 ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce:]DAC:CURRent"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 const double amperes = Numeric(c.Params()[0], Quantity::Current, CurrentRange(c));
                 c.chip.SetDacWord(std::clamp(CalcDACWord(amperes, c.chip.DacRsetOhm()), 0, kDACWordMax));
               },
               [](Call& c) {
                 if (LimitQuery(c, CurrentRange(c))) return;
                 c.answer = ShortText(CalcDACCurrent(c.chip.DacWord(), c.chip.DacRsetOhm()));
               }});
}

// After a change of the clock circuit: an enabled PLL that does not lock is told.
void CheckLock(Call& c) {
  if (c.chip.PllEnabled() && !c.chip.PllLocked())
    throw ExecError{kPllNotLocked, "system clock " + ShortText(c.chip.SysClkMHz() * kHzPerMHz) + " Hz"};
}

void AddClockCommands(std::vector<CommandEntry>& t) {
  const Range extRange{kMinExternalClockMHz * kHzPerMHz, kMaxExternalClockMHz * kHzPerMHz, 250e6};
  t.push_back({Pattern("[SOURce:]ROSCillator:EXTernal:FREQuency"),
               [extRange](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 const Param& p = c.Params()[0];
                 const std::string limit = Limit(p);
                 if (limit.empty() && p.kind == ParamKind::Character) throw ExecError{kIllegalParameterValue, p.text};
                 // The clock's range is the one every front end takes where a clock enters (board/ClockRange.h).
                 const double mhz = !limit.empty() ? (limit == "MIN"   ? kMinExternalClockMHz
                                                      : limit == "MAX" ? kMaxExternalClockMHz
                                                                       : extRange.def / kHzPerMHz)
                                                   : ExactValue(p, ::Quantity::Frequency, kMHzExp).ToDouble();
                 if (ExternalClockProblem(mhz)) throw ExecError{kDataOutOfRange, RangeDetail(extRange, " Hz")};
                 c.chip.SetExternalClockMHz(mhz);
               },
               [extRange](Call& c) {
                 if (LimitQuery(c, extRange)) return;
                 c.answer = ShortText(c.chip.ExternalClockMHz() * kHzPerMHz);
               }});
  t.push_back({Pattern("[SOURce:]ROSCillator:PLL:MULTiplier"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPllMultiplier(static_cast<int>(Whole(c.Params()[0], 1, kMaxMultiplier, 10)));
                 CheckLock(c);
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = std::to_string(c.chip.PllMultiplier());
               }});
  t.push_back({Pattern("[SOURce:]ROSCillator:PLL[:STATe]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPllEnabled(Boolean(c.Params()[0]));
                 CheckLock(c);
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.PllEnabled() ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce:]ROSCillator:PLL:LOCK"), nullptr, [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.PllLocked() ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce:]ROSCillator:SYSTem:FREQuency"), nullptr, [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = ShortText(c.chip.SysClkMHz() * kHzPerMHz);
               }});
}

}  // namespace

void AddSourceCommands(std::vector<CommandEntry>& t) {
  AddToneCommands(t);
  AddRampCommands(t);
  AddProfileCommands(t);
  AddModulusCommands(t);
  AddOutputCommands(t);
  AddClockCommands(t);
}

}  // namespace scpi
