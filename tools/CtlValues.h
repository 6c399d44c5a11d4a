#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/SharedSimUsbBackend.h"

class cRegMap;

// Values as the command-line tool reads them from its arguments and writes them in its output. Every reader throws
// CtlError with kExitBadValue and a one-line message that names what was expected.

// A plain decimal number with a point ("100", "99.5", "2.5e1"). `what` names the value in the message.
double ParseNumberArg(const std::string& text, const std::string& what);
// A whole number within [min, max].
int ParseWholeArg(const std::string& text, int min, int max, const std::string& what);

// The simulated boards a `--sim[=...]` option asks for: nothing when it was not given (`given` false); a bare
// --sim (which the option parser reads as "true") asks for the defaults. Throws CtlError(kExitUsage) naming the fault.
std::optional<SimBoardOptions> ParseSimArg(bool given, const std::string& text);

// The address of a register given by its name in the definition file (any case: "FTW", "profile3") or by its
// address, decimal ("3") or hex with "0x" ("0x0A").
int FindRegister(cRegMap& map, const std::string& text);
// "FTW (0x03)": how messages name a register.
std::string RegisterLabel(cRegMap& map, int address);

// A register value as its binary text of `width` characters, from either
//  - hex, with or without "0x", at most width / 4 digits whose value fits the width, or
//  - binary: "0b" and at most `width` digits, or exactly `width` binary digits.
// `label` names the register in the message, which gives the range.
std::string ParseRegisterValue(const std::string& text, int width, const std::string& label);
// Upper-case hex of a binary text, width / 4 digits (rounded up).
std::string HexOfBits(const std::string& bits);

// The tuning word of `bits` bits (at most 48) for the frequency `mhzText` at `sysClkMHz`: the exact quotient
// mhz * 2^bits / clock, rounded to the nearest whole word and an exact half up. The text is read digit for digit as
// the decimal number it is ("58.20766091346740722656250001", "2.5e1"), never through a double; the clock is taken at
// its 15 significant digits, as in every word conversion. Returns 2^bits for a frequency that rounds up to the clock.
// Throws CtlError(kExitBadValue) for a text that is not a number and for a negative one; nothing for a clock that
// is not above 0.
std::optional<uint64_t> ExactToneWord(const std::string& mhzText, double sysClkMHz, int bits);

// The frequency that tuning word `word` of `bits` bits makes from `sysClkMHz` (taken at its 15 significant digits,
// as the word conversions take it), as an exact decimal text in MHz: every digit, no rounding
// (1717986918 at 250 MHz: "99.999999976716935634613037109375").
std::string ExactFrequencyText(uint64_t word, double sysClkMHz, int bits);
// The phase of a 14-bit phase word in degrees, exact (8192: "180", 1: "0.02197265625").
std::string ExactPhaseText(int pow);

// A number of MHz as the tool prints it in text: up to 15 significant digits, no trailing zeros.
std::string Number(double v);

// `s` padded with spaces to `width` characters (longer text is left as it is), for the tool's text columns.
std::string Padded(std::string s, size_t width);
