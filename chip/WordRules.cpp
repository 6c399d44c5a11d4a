#include "chip/WordRules.h"

#include <algorithm>
#include <cmath>

#include "chip/ChipOps.h"
#include "chip/ExactRatio.h"
#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/modEditOutFreq.h"

namespace {

using u128 = unsigned __int128;

constexpr int kFTWBits = 32;
constexpr int kPOWBits = 14;

// The word as the count of thresholds (j + 1/2) · modulus / 2^bits, j = 0, 1, ..., at or below the value: each
// threshold is an exact decimal, so every comparison is exact. The double only says where to look first; where it
// cannot tell (a value beyond its range or digits), a search over every word still takes about `bits` comparisons.
uint64_t CountThresholds(const ExactNumber& value, const Dec15& modulus, double modulusValue, int bits) {
  const auto threshold = [&](uint64_t j) {
    return *ParseExact(ExactText((2 * static_cast<u128>(j) + 1) * modulus.coefficient, bits + 1, modulus.exponent));
  };
  // The count is the first j whose threshold lies above the value: in [0, 2^bits + 1].
  const auto above = [&](uint64_t j) { return Compare(value, threshold(j)) < 0; };
  const uint64_t last = (uint64_t{1} << bits) + 1;
  const double estimate = value.ToDouble() / modulusValue * std::ldexp(1.0, bits);
  uint64_t lo = 0, hi = last;
  if (std::isfinite(estimate) && estimate < static_cast<double>(last)) {
    const auto guess = static_cast<uint64_t>(std::max(0.0, std::floor(estimate + 0.5)));
    const uint64_t a = guess > 2 ? guess - 2 : 0, b = std::min(guess + 2, last);
    if ((a == 0 || !above(a - 1)) && (b == last || above(b))) lo = a, hi = b;
  }
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (mid < last && !above(mid))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

[[noreturn]] void OutOfRange(const ExactNumber& v, const std::string& message) {
  throw BadValueError(BeyondEveryRange(v) ? ValueFault::TooLarge : ValueFault::OutOfRange, message);
}

}  // namespace

std::optional<uint64_t> RoundedWord(const ExactNumber& value, double modulus, int bits) {
  const auto m = ToDec15(modulus);
  if (!m || m->negative || m->coefficient == 0) return std::nullopt;
  if (value.IsZero() || value.negative) return 0;
  return CountThresholds(value, *m, modulus, bits);
}

std::string MaxFrequencyText(double sysClkMHz) {
  return ExactFrequencyText((uint64_t{1} << kFTWBits) - 1, sysClkMHz, kFTWBits);
}

std::string FrequencyRangeText(double sysClkMHz) {
  return "0 to " + FormatFreq(MaxToneMHz(sysClkMHz), kFTWBits, sysClkMHz) + " MHz (below the system clock of " +
         Text15(sysClkMHz) + " MHz)";
}

uint32_t FrequencyWordOf(const ExactNumber& mhz, double sysClkMHz, const std::string& shown) {
  if (!(sysClkMHz > 0))
    throw BadValueError(ValueFault::OutOfRange,
                        "the system clock is " + Text15(sysClkMHz) + " MHz: no frequency can be set");
  const std::string message = "frequency " + shown + " is out of range: " + FrequencyRangeText(sysClkMHz);
  if (mhz.negative && !mhz.IsZero()) OutOfRange(mhz, message);
  const auto word = RoundedWord(mhz, sysClkMHz, kFTWBits);
  if (!word || *word >= (uint64_t{1} << kFTWBits)) OutOfRange(mhz, message);
  return static_cast<uint32_t>(*word);
}

int PhaseWordOf(const ExactNumber& deg, const std::string& shown) {
  if ((deg.negative && !deg.IsZero()) || Compare(deg, *ParseExact(kMaxPhaseText)) > 0)
    OutOfRange(deg, "phase " + shown + " is out of range: " + kPhaseRangeText);
  return static_cast<int>(*RoundedWord(deg, 360, kPOWBits));
}

std::string ExactFrequencyText(uint64_t word, double sysClkMHz, int bits) {
  const auto clk = ToDec15(sysClkMHz);
  if (!clk || clk->negative) return "0";
  return ExactText(clk->coefficient * word, bits, clk->exponent);
}

std::string ExactPhaseText(int pow) {
  // 360 / 2^14 = 45 / 2^11
  return ExactText(static_cast<u128>(std::max(pow, 0)) * 45, 11, 0);
}
