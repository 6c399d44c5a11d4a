#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip/NumberReader.h"
#include "server/ScpiParser.h"

// Parameters of the instrument's commands read from parsed SCPI parameters, and values written in its answers.
// Every reader throws ExecError (server/ScpiChip.h) with the standard error of what is wrong.
namespace scpi {

// What a numeric parameter measures: the units it takes and the one it is read in.
enum class Quantity {
  Frequency,  // HZ, KHZ, MHZ, GHZ; read in Hz
  Angle,      // DEG, RAD; read in degrees (a bare number is degrees)
  Time,       // S, MS, US, NS; read in seconds
  Current,    // A, MA, UA; read in amperes
  Count,      // no unit
};

// The allowed range and the value of DEFault, in the unit the quantity is read in.
struct Range {
  double min = 0;
  double max = 0;
  double def = 0;
};

// A number with its unit, MINimum, MAXimum or DEFault; -131 for a unit of another quantity, -138 for a unit on a
// count, -104 for a string, -141 for other character data, -123 beyond the doubles, -222 outside `range` (the detail
// names the range, in the quantity's unit).
double Numeric(const Param& p, Quantity q, const Range& range);
// A decimal or non-decimal number parameter as the exact decimal it is, read by the chip layer's reader (the one the
// command-line tool and the Python module use), in the unit 10^unitExp of `q`'s base unit (Hz, degrees, seconds).
// RAD is turned into degrees through its double (no exact decimal can hold it). -131 for a unit of another
// quantity, -123 beyond every range (BeyondEveryRange), -104 for any other kind of parameter; MINimum, MAXimum and
// DEFault are the caller's to handle first.
ExactNumber ExactValue(const Param& p, ::Quantity q, int unitExp);
// A whole number (decimal or #H/#B/#Q) within [min, max]; MIN/MAX/DEF as the range's ends and `def`.
long long Whole(const Param& p, long long min, long long max, long long def);
// A SCPI boolean: ON/OFF, or a number rounded to a whole one (0 is OFF, any other ON); -141 for other character data.
bool Boolean(const Param& p);
// The index of the character data among `forms` written as "BIDirectional" (short or long form, any case); -141
// (naming the forms) when it is none of them, -104 for a parameter that is no character data.
size_t Choice(const Param& p, const std::vector<const char*>& forms);
// A name: character data or a string.
std::string Name(const Param& p);

// Whether character data is MINimum / MAXimum / DEFault ("" otherwise: "MIN", "MAX" or "DEF").
std::string Limit(const Param& p);
// Whether `text` (upper case) is the short or the long form of `form` ("FREQuency").
bool IsForm(const std::string& text, const char* form);

// Decimal text moved by `places` decimal places ("99.5", 6 -> "99500000"; "1", -3 -> "0.001"), trimmed.
std::string ShiftPoint(const std::string& decimal, int places);
// A double as the shortest text that reads back as the same value, without an exponent where that stays short.
std::string ShortText(double v);

// The parameters a command takes: -109 below `min`, -108 above `max`.
void ExpectCount(const std::vector<Param>& params, size_t min, size_t max);

}  // namespace scpi
