#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The comma/quote field syntax of the program's text files (the register map definition file and the setup files).
//
// A file is a sequence of records, one per line; a record is a list of fields separated by commas. A field is either
//  - quoted: text between double quotes; the quotes are removed, commas inside are kept, and anything between the
//    closing quote and the next comma is ignored (a double quote cannot be part of a quoted text), or
//  - bare: text up to the next comma or the line end, with surrounding blanks (spaces, tabs) dropped.
// Lines end with CR LF when written; LF, CR LF or a lone CR end a line when read.
//
// Values are written as: texts quoted; numbers bare with a point as the decimal separator whatever the locale;
// booleans bare as #TRUE# or #FALSE#.

// Splits one line (without its line end) into its fields. An empty line is one empty field.
std::vector<std::string> SplitFields(std::string_view line);

// Reads all records of a stream, one per line. Trailing lines that hold nothing but blanks are dropped, so a file
// that ends with extra line ends has no empty records at its end; empty lines elsewhere stay (one empty field).
std::vector<std::vector<std::string>> ReadRecords(std::istream& in);

// Field encoders; JoinFields/WriteRecord take the encoded fields.
// QuoteField throws std::invalid_argument when the text holds a double quote (it could not be read back).
std::string QuoteField(std::string_view text);
// Point as separator, exponent form (1E-05, 1.5E+20) for very small or large values; 15 significant digits, or up
// to 17 where 15 would not read back as the same double (DBL_MAX is 1.7976931348623157E+308). A finite value always
// reads back exactly through ParseNumberField; infinities and NaN give texts that ParseNumberField refuses.
std::string NumberField(double value);
std::string BoolField(bool value);

// Joins encoded fields with commas (no line end).
std::string JoinFields(const std::vector<std::string>& encodedFields);
// Writes the joined fields and CR LF.
void WriteRecord(std::ostream& out, const std::vector<std::string>& encodedFields);

// Field decoders. Numbers: optional sign, digits with an optional point (a leading zero may be left out), an
// optional exponent (E+nn, e-nn); surrounding blanks were already removed by SplitFields. Booleans: #TRUE#/#FALSE#
// in any case. Both return nothing for anything else.
std::optional<double> ParseNumberField(std::string_view field);
std::optional<bool> ParseBoolField(std::string_view field);
