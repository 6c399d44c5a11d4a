#include "chip/modRampParams.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/Notifier.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/PanelRegs.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "regmap/Decimal.h"

const std::array<RampFieldInfo, kRampFieldCount> kRampFields = {{
    {RampField::Freq0, "txtLSSweepFreq0", 6, 31, kRampFreqBits, "MHz", RampConv::Frequency},
    {RampField::Freq1, "txtLSSweepFreq1", 6, 63, kRampFreqBits, "MHz", RampConv::Frequency},
    {RampField::RisingDFW, "txtLSRisingDFW0", 7, 31, kRampFreqBits, "MHz", RampConv::Frequency},
    {RampField::FallingDFW, "txtLSFallingDFW1", 7, 63, kRampFreqBits, "MHz", RampConv::Frequency},
    {RampField::Phase0, "txtLSSweepPhase0", 6, 31, kRampPhaseBits, "Deg", RampConv::Phase},
    {RampField::Phase1, "txtLSSweepPhase1", 6, 63, kRampPhaseBits, "Deg", RampConv::Phase},
    {RampField::RisingDPW, "txtLSRisingDPW0", 7, 31, kRampPhaseBits, "Deg", RampConv::Phase},
    {RampField::FallingDPW, "txtLSFallingDPW1", 7, 63, kRampPhaseBits, "Deg", RampConv::Phase},
    {RampField::RisingRR, "txtLSRisingRR", 8, 15, kRampRateBits, "µs", RampConv::Interval},
    {RampField::FallingRR, "txtLSFallingRR", 8, 31, kRampRateBits, "µs", RampConv::Interval},
}};

const RampFieldInfo& FieldInfo(RampField f) { return kRampFields[static_cast<size_t>(f)]; }

// ---- bits ----

long long FieldWord(const std::string& regBits, const RampFieldInfo& f) {
  std::string bits;
  for (int b = f.msb; b >= f.lsb(); --b) {
    const int pos = static_cast<int>(regBits.size()) - 1 - b;
    bits += pos >= 0 ? regBits[static_cast<size_t>(pos)] : '0';
  }
  return BinWord(bits);
}

std::string WithFieldWord(const std::string& regBits, const RampFieldInfo& f, long long word) {
  if (static_cast<int>(regBits.size()) <= f.msb) return regBits;
  std::string out = regBits;
  out.replace(out.size() - 1 - static_cast<size_t>(f.msb), static_cast<size_t>(f.width), WordBin(word, f.width));
  return out;
}

long long ReadFieldWord(cQD4107EvalBd& bd, RampField f) {
  const RampFieldInfo& info = FieldInfo(f);
  return BinWord(GetNewRegField(bd, info.reg, info.lsb(), info.width));
}

void WriteFieldWord(cQD4107EvalBd& bd, RampField f, long long word) {
  const RampFieldInfo& info = FieldInfo(f);
  SetNewRegField(bd, info.reg, info.lsb(), WordBin(word, info.width));
}

// ---- ramp-rate conversions ----

namespace {
std::optional<double>& StoredRRSysClk() {
  static std::optional<double> clock;
  return clock;
}

// The clock a conversion works with: nothing when there is no clock period to count in; a clock that is not a
// number is reported under the procedure's name.
std::optional<double> UsableClock(const char* procedure, std::optional<double> SysClk) {
  const std::optional<double> clk = SysClk ? SysClk : RRSysClk();
  if (!clk) return std::nullopt;
  if (!std::isfinite(*clk)) {
    notifier().MsgBox(std::string("Error: ") + procedure + "()\r\nInvalid system clock value.",
                      "Invalid Parameter Passed", MsgIcon::Critical);
    return std::nullopt;
  }
  if (*clk <= 0) return std::nullopt;
  return clk;
}

double RRTime(const char* procedure, int word, std::optional<double> SysClk) {
  const auto clk = UsableClock(procedure, SysClk);
  return clk ? word / *clk : 0.0;
}

int RRWord(const char* procedure, const std::string& interval, std::optional<double> SysClk) {
  const auto clk = UsableClock(procedure, SysClk);
  double t = 0;
  if (!clk || !ParseNumber(interval, t)) return 0;
  try {
    const Decimal w = (Decimal::FromDouble(*clk) * Decimal::FromDouble(t)).RoundHalfEven(0);
    if (w > Decimal(INT_MAX)) return INT_MAX;
    if (w < Decimal(INT_MIN)) return INT_MIN;
    return static_cast<int>(w.ToInt64());
  } catch (const DecimalError&) {
    return t < 0 ? INT_MIN : INT_MAX;  // beyond the decimal range: the far end
  }
}
}  // namespace

double CalculateRRTime(int word, std::optional<double> SysClk) { return RRTime("CalculateRRTime", word, SysClk); }
double CalculateRAMRRTime(int word, std::optional<double> SysClk) { return RRTime("CalculateRAMRRTime", word, SysClk); }
int CalculateRRWord(const std::string& interval, std::optional<double> SysClk) {
  return RRWord("CalculateRRWord", interval, SysClk);
}
int CalculateRAMRRWord(const std::string& interval, std::optional<double> SysClk) {
  return RRWord("CalculateRAMRRWord", interval, SysClk);
}

std::string FormatRRTime(double interval) { return FormatMask(interval, "0.0000"); }

std::optional<double> RRSysClk() { return StoredRRSysClk(); }
void SetRRSysClk(std::optional<double> clock) { StoredRRSysClk() = clock; }

// ---- display and entry ----

std::string PlainNumberText(double value) {
  if (!std::isfinite(value)) return "0";
  std::string s;
  try {
    s = Decimal::FromDouble(value).ToString();
  } catch (const DecimalError&) {
    s = FormatFixed(value, 0);
  }
  if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, GetDecimalSep());
  return s;
}

std::string FieldText(const RampFieldInfo& f, long long word, double sysClk) {
  switch (f.conv) {
    case RampConv::Frequency:
      return FormatFreq(CalcFout(Decimal(word), sysClk, kRampFreqBits).ToDouble(), kRampFreqBits, sysClk);
    case RampConv::Phase:
      return FormatMask(CalcPhaseDeg(static_cast<double>(word)), "0.000");
    case RampConv::Interval:
      return FormatRRTime(CalculateRAMRRTime(static_cast<int>(word), sysClk));
  }
  return {};
}

namespace {
// The typed value; text that is not a number counts as 0. A negative value (which only a paste can bring, the keys
// keep the signs out) would land in the register as its two's complement: it sets `negative` and counts as 0.
double EnteredValue(const std::string& text, bool& negative) {
  double v = 0;
  negative = false;
  if (!ParseNumber(text, v)) return 0;
  negative = v < 0;
  return negative ? 0 : v;
}

RampEntry FrequencyEntry(const RampFieldInfo& f, const std::string& text, double sysClk) {
  bool negative = false;
  double v = EnteredValue(text, negative);
  if (negative) TellFrequencyBelowZero();
  if (v >= sysClk) {
    notifier().MsgBox("The DDS output frequency can not exceed the system clock.", "Output Frequency to High!!!",
                      MsgIcon::Information);
    v = CalcFout(Decimal::Pow2(kRampFreqBits) - Decimal(1), sysClk, kRampFreqBits).ToDouble();
  }
  RampEntry e;
  e.word = NearestFTW(v, sysClk, kRampFreqBits);
  e.text = FieldText(f, e.word, sysClk);
  return e;
}

RampEntry PhaseEntry(const RampFieldInfo& f, const std::string& text) {
  const std::string maxText = FormatMask(CalcPhaseDeg(kPOWMax), "0.000");
  double shownMax = 0;
  ParseNumber(maxText, shownMax);
  bool negative = false;
  double v = EnteredValue(text, negative);
  // Below 0 is out of the same range as above the largest word; its message names both ends.
  if (negative || v > shownMax) {
    v = negative ? 0 : shownMax;
    notifier().MsgBox("The vaid range for the Phase Offset is " + FormatMask(0, "0.000") + " Deg to " + maxText +
                          " Deg.\r\nThe value entered has been clipped!",
                      "Maximum Phase Offset Exceeded!!!", MsgIcon::Information);
  }
  RampEntry e;
  e.word = CalcPOW(v);
  e.text = FieldText(f, e.word, 0);
  return e;
}

RampEntry IntervalEntry(const std::string& text, double sysClk) {
  const double max = CalculateRRTime(kRampRateMax, sysClk);
  const double min = CalculateRRTime(0, sysClk);
  std::string t = text;
  bool negative = false;
  const double v = EnteredValue(text, negative);
  if (v == 0) t = PlainNumberText(0);
  if (negative || v > max) {
    // One text for both interval fields; the unit is the one the field shows.
    notifier().MsgBox("The vaid range for the Rising Sweep Ramp Rate Time is " + FormatRRTime(max) + "µs to " + " " +
                          PlainNumberText(min) + "µs ." + "\r\nThe value entered will be clipped!",
                      "Maximum Ramp Rate Time Exceeded!!!", MsgIcon::Information);
    t = PlainNumberText(negative ? min : max);
  }
  RampEntry e;
  e.word = std::clamp(CalculateRRWord(t, sysClk), 0, kRampRateMax);
  e.text = FormatRRTime(CalculateRRTime(static_cast<int>(e.word), sysClk));
  return e;
}
}  // namespace

RampEntry ApplyRampEntry(const RampFieldInfo& f, const std::string& text, double sysClk) {
  switch (f.conv) {
    case RampConv::Frequency:
      return FrequencyEntry(f, text, sysClk);
    case RampConv::Phase:
      return PhaseEntry(f, text);
    case RampConv::Interval:
      return IntervalEntry(text, sysClk);
  }
  return {};
}
