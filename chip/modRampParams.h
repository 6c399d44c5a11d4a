#pragma once

#include <array>
#include <optional>
#include <string>

class cQD4107EvalBd;

// The ramp generator's parameters: where each of the ten ramp fields sits in registers 6, 7 and 8, how its word
// converts to and from its engineering unit, the entry rules with their clipping messages, and the ramp-rate
// conversions (step interval in µs against the 16-bit ramp-rate word).
//
// Registers 6 and 7 are shared by the frequency view (whole 32-bit halves), the phase view (the top 14 bits of each
// half) and the programmable modulus: writing one field replaces only that field's bits.

enum class RampConv { Frequency, Phase, Interval };

enum class RampField {
  Freq0,       // txtLSSweepFreq0
  Freq1,       // txtLSSweepFreq1
  RisingDFW,   // txtLSRisingDFW0
  FallingDFW,  // txtLSFallingDFW1
  Phase0,      // txtLSSweepPhase0
  Phase1,      // txtLSSweepPhase1
  RisingDPW,   // txtLSRisingDPW0
  FallingDPW,  // txtLSFallingDPW1
  RisingRR,    // txtLSRisingRR
  FallingRR,   // txtLSFallingRR
};
inline constexpr int kRampFieldCount = 10;

struct RampFieldInfo {
  RampField field;
  const char* name;  // the window's field (objectName)
  int reg;           // register address
  int msb;           // highest bit of the field in the register
  int width;         // word width in bits
  const char* unit;  // "MHz", "Deg" or "µs"
  RampConv conv;
  int lsb() const { return msb - width + 1; }
};

// The one table every caller reads, in RampField order.
extern const std::array<RampFieldInfo, kRampFieldCount> kRampFields;
const RampFieldInfo& FieldInfo(RampField f);

inline constexpr int kRampFreqBits = 32;
inline constexpr int kRampPhaseBits = 14;
inline constexpr int kRampRateBits = 16;
inline constexpr int kRampRateMax = 65535;

// ---- bits of a field ----
// The field's word from a register's binary text (bit 0 is the last character); missing bits count as 0.
long long FieldWord(const std::string& regBits, const RampFieldInfo& f);
// `regBits` with the field's bits replaced by `word` (its low `width` bits); every other bit is kept. A register
// text too short for the field is returned unchanged.
std::string WithFieldWord(const std::string& regBits, const RampFieldInfo& f, long long word);
// The same on RegMapNew of a board object.
long long ReadFieldWord(cQD4107EvalBd& bd, RampField f);
void WriteFieldWord(cQD4107EvalBd& bd, RampField f, long long word);

// ---- ramp-rate conversions ----
// The interval of ramp-rate word `word` in µs: word / clock. Without a clock argument RRSysClk() is used. A clock
// that is not a number (NaN, infinite) shows "Invalid Parameter Passed" / "Error: <procedure>()" + CR LF +
// "Invalid system clock value." with the critical icon and gives 0. A clock of 0 or below, or an omitted clock
// while RRSysClk() holds none, has no clock period: the result is 0 µs, without a message (no division by zero,
// no infinite or NaN text in a field).
double CalculateRRTime(int word, std::optional<double> SysClk = std::nullopt);
double CalculateRAMRRTime(int word, std::optional<double> SysClk = std::nullopt);
// The word of interval text `interval` (µs, the locale's separator): clock * interval rounded half to even, held
// within the 32-bit signed range; no clipping to 16 bits (callers clip the interval first). Text that is not a
// number gives 0. Clock rules as for the time conversions (no clock: word 0).
int CalculateRRWord(const std::string& interval, std::optional<double> SysClk = std::nullopt);
int CalculateRAMRRWord(const std::string& interval, std::optional<double> SysClk = std::nullopt);
// The interval with the mask "0.0000" and the locale's separator.
std::string FormatRRTime(double interval);
// The clock (MHz) that the conversions use when their clock argument is omitted: nothing until the ramp rate
// editor stores the clock it was opened with; kept after the editor closes.
std::optional<double> RRSysClk();
void SetRRSysClk(std::optional<double> clock);

// ---- display and entry ----
// A value as plain decimal text (up to 15 significant digits, no exponent) with the locale's separator.
std::string PlainNumberText(double value);
// The text a field shows for `word` at system clock `sysClk` (MHz): frequencies with FormatFreq, phases "0.000",
// intervals FormatRRTime(CalculateRAMRRTime(word, sysClk)).
std::string FieldText(const RampFieldInfo& f, long long word, double sysClk);

struct RampEntry {
  long long word = 0;
  std::string text;  // what the field shows afterwards
};
// The entry rule of the field's kind applied to the typed `text` at `sysClk`: text that is not a number becomes
// zero; frequencies at or above the clock, phases above 359.978 and intervals above 65535 clock periods are clipped
// after their information message (through the notifier). The register is not written here.
RampEntry ApplyRampEntry(const RampFieldInfo& f, const std::string& text, double sysClk);
