// The signal source: single tone, profiles, output, DAC current and the clock. Each setting becomes the word the
// program's windows would make of it; each query answers with the exact value that word makes.
#include <cmath>

#include "board/ClockRange.h"
#include "chip/WordRules.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiValues.h"
#include "server/ScpiWords.h"

namespace scpi {

namespace {

constexpr double kHzPerMHz = 1e6;
constexpr int kMaxMultiplier = 32;
constexpr int kDefaultMultiplier = 10;

void AddToneCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("[SOURce[1]:]FREQuency[:CW]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetToneWord(FrequencyWord(c, c.Params()[0]));
               },
               [](Call& c) {
                 if (FrequencyLimitQuery(c)) return;
                 c.answer = FrequencyText(c, c.chip.ToneWord());
               }});
  t.push_back({Pattern("[SOURce[1]:]PHASe[:ADJust]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPhaseWord(PhaseWord(c.Params()[0]));
               },
               [](Call& c) {
                 if (PhaseLimitQuery(c)) return;
                 c.answer = ExactPhaseText(c.chip.PhaseWord());
               }});
}

void AddProfileCommands(std::vector<CommandEntry>& t) {
  const auto profile = [](Call& c) { return c.Suffix(0, 1, 0, kProfileCount - 1); };
  t.push_back({Pattern("[SOURce[1]:]PROFile#:FREQuency"),
               [profile](Call& c) {
                 const int n = profile(c);
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetProfile(n, FrequencyWord(c, c.Params()[0]), std::nullopt);
               },
               [profile](Call& c) {
                 const int n = profile(c);
                 if (FrequencyLimitQuery(c)) return;
                 c.answer = FrequencyText(c, c.chip.ProfileToneWord(n));
               }});
  t.push_back({Pattern("[SOURce[1]:]PROFile#:PHASe"),
               [profile](Call& c) {
                 const int n = profile(c);
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetProfile(n, std::nullopt, PhaseWord(c.Params()[0]));
               },
               [profile](Call& c) {
                 const int n = profile(c);
                 if (PhaseLimitQuery(c)) return;
                 c.answer = ExactPhaseText(c.chip.ProfilePhaseWord(n));
               }});
  t.push_back({Pattern("[SOURce[1]:]PROFile:SELect"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SelectProfile(static_cast<int>(Whole(c.Params()[0], 0, kProfileCount - 1, 0)));
               },
               [](Call& c) {
                 if (LimitQuery(c, {0, kProfileCount - 1, 0})) return;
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
  t.push_back({Pattern("[SOURce[1]:]MODulus:RATio"),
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
  t.push_back({Pattern("OUTPut[1][:STATe]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetControlFields({{kFieldDACPowerDown, Boolean(c.Params()[0]) ? 0u : 1u}});
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.ControlField(kFieldDACPowerDown) == 0 ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce[1]:]DAC:CURRent"),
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
  c.instrument.UpdateConditions(true);
  if (c.instrument.PllUnlocked())
    throw ExecError{kPllNotLocked, "system clock " + ShortText(c.chip.SysClkMHz() * kHzPerMHz) + " Hz"};
}

void AddClockCommands(std::vector<CommandEntry>& t) {
  const Range extRange{kMinExternalClockMHz * kHzPerMHz, kMaxExternalClockMHz * kHzPerMHz, 250e6};
  t.push_back({Pattern("[SOURce[1]:]ROSCillator:EXTernal:FREQuency"),
               [extRange](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 const Param& p = c.Params()[0];
                 const std::string limit = Limit(p);
                 if (limit.empty() && p.kind == ParamKind::Character)
                   throw ExecError{kInvalidCharacterData, p.text + ": a number, MIN, MAX or DEF"};
                 // The clock's range is the one every front end takes where a clock enters (board/ClockRange.h).
                 const double mhz = !limit.empty() ? (limit == "MIN"   ? kMinExternalClockMHz
                                                      : limit == "MAX" ? kMaxExternalClockMHz
                                                                       : extRange.def / kHzPerMHz)
                                                   : ExactValue(p, ::Quantity::Frequency, kMHzExp).ToDouble();
                 if (ExternalClockProblem(mhz))
                   throw ExecError{kDataOutOfRange,
                                   "range " + ShortText(extRange.min) + " to " + ShortText(extRange.max) + " Hz"};
                 c.chip.SetExternalClockMHz(mhz);
                 c.instrument.UpdateConditions(true);
               },
               [extRange](Call& c) {
                 if (LimitQuery(c, extRange)) return;
                 c.answer = ShortText(c.chip.ExternalClockMHz() * kHzPerMHz);
               }});
  t.push_back({Pattern("[SOURce[1]:]ROSCillator:PLL:MULTiplier"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPllMultiplier(static_cast<int>(Whole(c.Params()[0], 1, kMaxMultiplier, kDefaultMultiplier)));
                 CheckLock(c);
               },
               [](Call& c) {
                 if (LimitQuery(c, {1, kMaxMultiplier, kDefaultMultiplier})) return;
                 c.answer = std::to_string(c.chip.PllMultiplier());
               }});
  t.push_back({Pattern("[SOURce[1]:]ROSCillator:PLL[:STATe]"),
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.SetPllEnabled(Boolean(c.Params()[0]));
                 CheckLock(c);
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.PllEnabled() ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce[1]:]ROSCillator:PLL:LOCK"), nullptr, [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = c.chip.PllLocked() ? "1" : "0";
               }});
  t.push_back({Pattern("[SOURce[1]:]ROSCillator:SYSTem:FREQuency"), nullptr, [](Call& c) {
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = ShortText(c.chip.SysClkMHz() * kHzPerMHz);
               }});
}

}  // namespace

void AddSourceCommands(std::vector<CommandEntry>& t) {
  AddToneCommands(t);
  AddProfileCommands(t);
  AddModulusCommands(t);
  AddOutputCommands(t);
  AddClockCommands(t);
}

}  // namespace scpi
