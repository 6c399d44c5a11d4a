// The reader of numbers every script front end shares: any text is read or refused as a bad value (never another
// failure), what it reads prints back to the same number, and the words it makes round as the exact quotient says:
// within the thresholds (j ± 1/2) · clock / 2^32 that a long double checks wherever its digits suffice.

#include <cmath>

#include "chip/Modulus.h"
#include "chip/NumberReader.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

constexpr Quantity kQuantities[] = {Quantity::Frequency, Quantity::Phase, Quantity::Interval, Quantity::Current};

template <typename F>
bool Refused(F f) {
  try {
    f();
    return false;
  } catch (const OpError& e) {
    FUZZ_CHECK(e.Kind() == ErrorKind::BadValue);
    FUZZ_CHECK(std::string(e.what()).size() < 400);  // every message cuts what it echoes
    return true;
  }
}

void CheckRoundTrip(const ExactNumber& v) {
  FUZZ_CHECK(v.digits.empty() || (v.digits.front() != '0' && v.digits.back() != '0'));
  // Exponents are held at ±10^15: only far from that bound does every number print and shift back unchanged.
  if (v.exponent < -1'000'000'000'000 || v.exponent > 1'000'000'000'000) return;
  const auto back = ParseExact(v.Text());
  FUZZ_CHECK(back && Compare(*back, v) == 0);
  FUZZ_CHECK(Compare(v.Shifted(3).Shifted(-3), v) == 0);
}

// The word of `mhz` at 250 MHz against its value: word - 1/2 <= mhz · 2^32 / 250 < word + 1/2.
void CheckWord(const ExactNumber& mhz) {
  uint32_t word = 0;
  if (Refused([&] { word = FrequencyWordOf(mhz, 250, "f"); })) {
    FUZZ_CHECK(mhz.negative || mhz.Magnitude() >= 3);
    return;
  }
  FUZZ_CHECK(!mhz.negative || mhz.IsZero());
  const long double scaled = static_cast<long double>(mhz.ToDouble()) * 4294967296.0L / 250.0L;
  // A double holds 15 digits of the value: only far from a threshold can it judge the rounding.
  if (std::fabs(scaled - std::floor(scaled) - 0.5L) > 1e-3L) FUZZ_CHECK(word == std::llround(scaled));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const Quantity q = kQuantities[in.IntInRange(0, 3)];
  const int unitExp = in.IntInRange(-9, 9);
  const std::string text = in.Text(200);
  QuantityText read;
  if (!Refused([&] { read = ReadQuantity(text, q, unitExp, "value"); })) {
    CheckRoundTrip(read.value);
    if (q == Quantity::Frequency && unitExp == 6) CheckWord(read.value);
    if (q == Quantity::Phase) Refused([&] { PhaseWordOf(read.value, read.shown); });
  }
  if (const auto plain = ParseExact(text)) CheckRoundTrip(*plain);
  Refused([&] { ReadPlainNumber(text, "value"); });
  const std::string other = in.Rest();
  Refused([&] {
    const auto [m, n] = ReadModulusPair(text, other);
    FUZZ_CHECK(m.IsInteger() && n.IsInteger() && m < n);
  });
  return 0;
}
