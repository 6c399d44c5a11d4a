#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/ScpiInstrument.h"
#include "server/ScpiValues.h"

// The words of the frequency, phase and interval settings: a parameter read into the word every front end makes of
// it (chip/WordRules.h), MINimum, MAXimum and DEFault as the words at the ends of the range, and the exact value of a
// word as a query answers it.
namespace scpi {

inline constexpr uint32_t kMaxFTW = 0xFFFFFFFF;
inline constexpr int kMaxPOW = (1 << 14) - 1;
inline constexpr int kMHzExp = 6;  // the unit of the word conversions: MHz

// The system clock in MHz; -221 when it is 0 (no frequency can be set).
double SysClk(Call& c);

// The tuning word of a frequency parameter (MIN and DEF word 0, MAX the largest word); -222 naming the range.
uint32_t FrequencyWord(Call& c, const Param& p);
// A frequency parameter as the exact decimal it is, in MHz (MIN/MAX/DEF as the frequencies of their words).
ExactNumber FrequencyValue(Call& c, const Param& p);
// The exact frequency of a tuning word of `bits` bits in Hz (bits 33 for a sum of two words: a centre).
std::string FrequencyText(Call& c, uint64_t word, int bits = 32);
// The 14-bit word of a phase parameter, any angle wrapped into 0 to 360 (MIN and DEF word 0, MAX word 16383).
int PhaseWord(const Param& p);

// A query with MINimum, MAXimum or DEFault answers `text` of the word at that end of the range; true when it did.
// -141 for any other parameter.
bool LimitQuery(Call& c, uint64_t min, uint64_t max, uint64_t def, const std::function<std::string(uint64_t)>& text);
// The same for a setting whose limits are values (a current, a time).
bool LimitQuery(Call& c, const Range& r);
// A frequency query's limits: the exact frequencies of word 0 (MIN, DEF) and of the largest word (MAX).
bool FrequencyLimitQuery(Call& c);
// A phase query's limits: 0 (MIN, DEF) and the phase of word 16383 (MAX).
bool PhaseLimitQuery(Call& c);

}  // namespace scpi
