#include "server/ScpiWords.h"

#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "server/ScpiErrors.h"

namespace scpi {

namespace {

std::string RangeDetail(double sysClk) { return "range 0 to " + ShiftPoint(MaxFrequencyText(sysClk), kMHzExp) + " Hz"; }

// The limit a MINimum, MAXimum or DEFault parameter names, or nothing for a number; -141 for other character data.
std::string LimitOf(const Param& p) {
  const std::string limit = Limit(p);
  if (limit.empty() && p.kind == ParamKind::Character)
    throw ExecError{kInvalidCharacterData, p.text + ": a number, MIN, MAX or DEF"};
  return limit;
}

}  // namespace

double SysClk(Call& c) {
  const double clk = c.chip.SysClkMHz();
  if (!(clk > 0)) throw ExecError{kSettingsConflict, "the system clock is 0: set the external clock"};
  return clk;
}

uint32_t FrequencyWord(Call& c, const Param& p) {
  const double sysClk = SysClk(c);
  const std::string limit = LimitOf(p);
  if (!limit.empty()) return limit == "MAX" ? kMaxFTW : 0;
  const ExactNumber mhz = ExactValue(p, ::Quantity::Frequency, kMHzExp);
  try {
    return FrequencyWordOf(mhz, sysClk, mhz.Text() + " MHz");
  } catch (const OpError&) {
    throw ExecError{kDataOutOfRange, RangeDetail(sysClk)};
  }
}

ExactNumber FrequencyValue(Call& c, const Param& p) {
  const std::string limit = LimitOf(p);
  if (!limit.empty()) return *ParseExact(ExactFrequencyText(FrequencyWord(c, p), SysClk(c), kToneFTWBits));
  return ExactValue(p, ::Quantity::Frequency, kMHzExp);
}

std::string FrequencyText(Call& c, uint64_t word, int bits) {
  return ShiftPoint(ExactFrequencyText(word, SysClk(c), bits), kMHzExp);
}

int PhaseWord(const Param& p) {
  const std::string limit = LimitOf(p);
  if (!limit.empty()) return limit == "MAX" ? kMaxPOW : 0;
  const ExactNumber deg = ExactValue(p, ::Quantity::Phase, 0);
  try {
    return PhaseWordOf(deg, deg.Text() + " degrees");
  } catch (const OpError& e) {
    throw ExecError{kDataOutOfRange, e.what()};
  }
}

bool LimitQuery(Call& c, uint64_t min, uint64_t max, uint64_t def, const std::function<std::string(uint64_t)>& text) {
  ExpectCount(c.Params(), 0, 1);
  if (c.Params().empty()) return false;
  const std::string limit = Limit(c.Params()[0]);
  if (limit.empty()) throw ExecError{kInvalidCharacterData, "MIN, MAX or DEF"};
  c.answer = text(limit == "MIN" ? min : limit == "MAX" ? max : def);
  return true;
}

bool LimitQuery(Call& c, const Range& r) {
  ExpectCount(c.Params(), 0, 1);
  if (c.Params().empty()) return false;
  const std::string limit = Limit(c.Params()[0]);
  if (limit.empty()) throw ExecError{kInvalidCharacterData, "MIN, MAX or DEF"};
  c.answer = ShortText(limit == "MIN" ? r.min : limit == "MAX" ? r.max : r.def);
  return true;
}

bool FrequencyLimitQuery(Call& c) {
  return LimitQuery(c, 0, kMaxFTW, 0, [&c](uint64_t w) { return FrequencyText(c, w); });
}

bool PhaseLimitQuery(Call& c) {
  return LimitQuery(c, 0, kMaxPOW, 0, [](uint64_t w) { return ExactPhaseText(static_cast<int>(w)); });
}

}  // namespace scpi
