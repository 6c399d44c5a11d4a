#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chip/NumberReader.h"

// The one rule by which the command-line tool, the instrument server and the Python module turn a typed frequency or
// phase into its word (the windows keep their fields' own conversions): the exact quotient of the value as written,
// value × 2^bits / modulus, rounded to the nearest whole word, an exact half up. So the same text gives the same word
// in every front end, whatever its digits.

// round_half_up(value × 2^bits / modulus) for a value ≥ 0 and a modulus (a clock in MHz, or 360 degrees) taken at its
// 15 significant digits, bits ≤ 48. Values at or beyond the modulus give 2^bits or more. Nothing when the modulus
// is not above 0 or not finite.
std::optional<uint64_t> RoundedWord(const ExactNumber& value, double modulus, int bits);
// floor(value × 2^bits / modulus), taken as RoundedWord takes its arguments (0 for a value ≤ 0): where a word and a
// half are wanted (the start of a sweep about a centre with an odd span).
std::optional<uint64_t> FlooredWord(const ExactNumber& value, double modulus, int bits);

// The 32-bit tuning word of `mhz` at the system clock `sysClkMHz`. Throws OpError(BadValue) for a negative value,
// one whose word would be 2^32 or more (ValueFault::OutOfRange, or TooLarge beyond every range; the message names the
// range: FrequencyRangeText), and for a system clock not above 0. `shown` is the value as the user gave it
// ("100 kHz"; QuantityText::shown).
uint32_t FrequencyWordOf(const ExactNumber& mhz, double sysClkMHz, const std::string& shown);
// The frequencies a tuning word makes at `sysClkMHz`: "0 to 249.999999942 MHz (below the system clock of 250 MHz)".
std::string FrequencyRangeText(double sysClkMHz);
// The highest frequency a tuning word makes at `sysClkMHz`, in MHz, exact ("249.999999941792339086532592773438").
std::string MaxFrequencyText(double sysClkMHz);

// The 14-bit phase word of `deg` degrees: any angle, wrapped into 0 <= deg < 360 exactly (-90 is 270, 360 is 0), then
// rounded as frequencies are, an exact half up; a phase that rounds to 360 is word 0. Throws OpError(BadValue,
// TooLarge) for an angle beyond every range (BeyondEveryRange), which no wrap can place.
int PhaseWordOf(const ExactNumber& deg, const std::string& shown);

// The frequency that tuning word `word` of `bits` bits makes from `sysClkMHz` (taken at its 15 significant digits,
// as the word conversions take it), as an exact decimal text in MHz: every digit, no rounding (1717986918 at
// 250 MHz: "99.999999976716935634613037109375").
std::string ExactFrequencyText(uint64_t word, double sysClkMHz, int bits);
// The phase of a 14-bit phase word in degrees, exact (8192: "180", 1: "0.02197265625").
std::string ExactPhaseText(int pow);
