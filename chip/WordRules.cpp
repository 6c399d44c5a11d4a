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

// The word as the count of thresholds (j + 1/2) · modulus / 2^bits, j = 0, 1, ..., at or below the value (with
// `whole`, the thresholds (j + 1) · modulus / 2^bits: the count is then the word rounded down): each threshold is an
// exact decimal, so every comparison is exact. The double only says where to look first; where it
// cannot tell (a value beyond its range or digits), a search over every word still takes about `bits` comparisons.
uint64_t CountThresholds(const ExactNumber& value, const Dec15& modulus, double modulusValue, int bits,
                         bool whole = false) {
  const auto threshold = [&](uint64_t j) {
    return *ParseExact(
        ExactText((2 * static_cast<u128>(j) + 1 + (whole ? 1 : 0)) * modulus.coefficient, bits + 1, modulus.exponent));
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

// `deg` mod 360 in [0, 360), exactly: the whole part's remainder digit by digit, the fraction kept (for a negative
// angle its complement to the next whole degree). The caller keeps the magnitude below 10^309, so the whole part
// has at most that many digits and a fraction never has more than the number's own digits (a negative angle too
// small to count is 0).
ExactNumber WrappedPhase(const ExactNumber& deg) {
  const auto full = *ParseExact("360");
  if (deg.IsZero() || (!deg.negative && Compare(deg, full) < 0)) return deg;
  if (deg.negative && deg.Magnitude() < -40) return {};
  const int64_t wholeDigits = deg.Magnitude();  // digits before the point (may be <= 0)
  int remainder = 0;
  for (int64_t i = 0; i < wholeDigits; ++i) {
    const int digit = i < static_cast<int64_t>(deg.digits.size()) ? deg.digits[static_cast<size_t>(i)] - '0' : 0;
    remainder = (remainder * 10 + digit) % 360;
  }
  std::string fraction;
  if (wholeDigits < 0) fraction.assign(static_cast<size_t>(-wholeDigits), '0');
  if (wholeDigits < static_cast<int64_t>(deg.digits.size()))
    fraction += deg.digits.substr(static_cast<size_t>(std::max<int64_t>(wholeDigits, 0)));
  if (deg.negative && !fraction.empty()) {
    // 1 - 0.f: nines' complement of every digit, ten's of the last (which is not 0: the digits end in a non-zero).
    for (char& c : fraction) c = static_cast<char>('9' - (c - '0'));
    fraction.back() = static_cast<char>(fraction.back() + 1);
    remainder = 359 - remainder;
  } else if (deg.negative) {
    remainder = (360 - remainder) % 360;
  }
  return *ParseExact(std::to_string(remainder) + (fraction.empty() ? "" : "." + fraction));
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

std::optional<uint64_t> FlooredWord(const ExactNumber& value, double modulus, int bits) {
  const auto m = ToDec15(modulus);
  if (!m || m->negative || m->coefficient == 0) return std::nullopt;
  if (value.IsZero() || value.negative) return 0;
  return CountThresholds(value, *m, modulus, bits, true);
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
  if (BeyondEveryRange(deg))
    throw BadValueError(ValueFault::TooLarge, "phase " + shown + " is too large to be wrapped into 0 to 360 degrees");
  const auto word = RoundedWord(WrappedPhase(deg), 360, kPOWBits);
  return static_cast<int>(*word & ((uint64_t{1} << kPOWBits) - 1));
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
