#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "regmap/Decimal.h"

// The programmable modulus: the chip makes SysClk * M / N from three 32-bit register fields, the base tuning word
// BFTW = trunc(2^32 * M / N), the limit N and the step M * 2^32 - N * BFTW (registers 6 and 7; chip/ChipOps.h
// stores them). These are the rules every front end follows for it; none repeats them.

inline constexpr int kModulusBits = 32;

// The three words of M / N, exact. A word may be wider than its field (or a fraction) when M / N is no valid pair.
struct ModulusWords {
  Decimal bftw;      // base tuning word
  Decimal modLimit;  // N
  Decimal modStep;   // M * 2^32 - N * BFTW
};
// The words of M / N. Throws ErrRecord (DecimalError) for N = 0 or a value that leaves the decimal range.
ModulusWords ModulusWordsFor(const Decimal& M, const Decimal& N);

// What the three register fields hold: register 6 bits 31..0 and 63..32, register 7 bits 31..0.
struct ModulusFields {
  uint32_t bftw = 0;
  uint32_t limit = 0;
  uint32_t step = 0;
  bool operator==(const ModulusFields&) const = default;
};
// What a word leaves in its field: the whole part of its magnitude cut to its low 32 bits (its last 8 hex digits).
// Never throws.
uint32_t ModulusFieldWord(const Decimal& w);
ModulusFields ModulusFieldsOf(const ModulusWords& w);
// The fields in the bit texts of registers 6 and 7 (missing bits count as 0).
ModulusFields ModulusFieldsIn(const std::string& reg6, const std::string& reg7);
// A field as it is shown: exactly 8 upper-case hex digits.
std::string ModulusFieldHex(uint32_t field);

// What the fields programme.
struct ModulusReadBack {
  Decimal M;        // (step + N * BFTW) / 2^32: a fraction when the fields came from no whole M
  Decimal N;        // the limit
  Decimal foutMHz;  // SysClk * (BFTW + step / N) / 2^32; with N = 0 the plain tuning word BFTW's frequency
};
// At system clock `sysClk` (MHz).
ModulusReadBack ReadBackModulus(const ModulusFields& f, double sysClk);

// Whether M / N (both > 0) can be reduced: their greatest common divisor is above 1.
bool ModulusReducible(const Decimal& M, const Decimal& N);
// M / N (both > 0) in lowest terms: {M / g, N / g}.
std::pair<Decimal, Decimal> ReducedModulus(const Decimal& M, const Decimal& N);

// How the DRG window marks a value of its modulus group: Bad red, NotWhole dark yellow. Values that do not fit are
// marked, not refused there: the window shows what the registers would hold.
enum class ModulusMark { None, NotWhole, Bad };
struct ModulusValueFlags {
  bool zero = false;      // 0: the ratio gives no frequency
  bool tooWide = false;   // above 2^32 (2^32 itself is not marked)
  bool aboveN = false;    // M above N: the output would be above the system clock (M = N is not marked)
  bool notWhole = false;  // its decimal text carries a fraction part
  ModulusMark Mark() const;
};
struct ModulusFlags {
  ModulusValueFlags m, n;
};
ModulusFlags FlagModulus(const Decimal& M, const Decimal& N);
// A register word: only tooWide can be set.
ModulusValueFlags FlagModulusWord(const Decimal& word);

// Why a front end must not write M / N to the chip. Unlike the window's marks this is a refusal: what is written is
// exactly M / N, never a wrapped or cut word.
struct ModulusRefusal {
  enum class Kind {
    NotWhole,     // M or N has a fraction
    NotPositive,  // M or N is 0 or negative
    TooWide,      // N above 4294967295: the limit field holds 32 bits (M below N makes every word fit then)
    MNotBelowN,   // M = N would need a base word of 2^32, M > N an output above the clock; N = 1 leaves no M
                  // (named as N, which is then out of its range)
  };
  Kind kind;
  char which;           // 'M' or 'N'
  std::string message;  // one line naming the value and its range: "modulus N 4294967296 is out of range: 2 to
                        // 4294967295"
};
// Nothing when M / N may be written. Checked in this order: M whole, N whole, M > 0, N > 0, N within 2 ..
// 4294967295, M below N. M's range in a message is 1 to N - 1 (1 to 4294967294 while N is out of its own).
std::optional<ModulusRefusal> ModulusProblem(const Decimal& M, const Decimal& N);

// M and N as a script gives them (the command-line tool's arguments, the instrument server's parameters, the Python
// module's values): plain decimal text (chip/NumberReader.h), checked by ModulusProblem. Returns the pair that may be
// written. Throws OpError(BadValue): NotANumber for a text that is no number, NotWhole or OutOfRange with
// ModulusProblem's message (a value too long for the decimal type is named as typed).
std::pair<Decimal, Decimal> ReadModulusPair(std::string_view m, std::string_view n);
