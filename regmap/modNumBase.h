#pragma once

#include <string>

// Conversions between whole numbers and binary or hexadecimal strings.
// Binary strings: "0"/"1", most significant bit first, length = width. Hex strings: upper-case digits when produced,
// either case accepted on input, no prefix. Failures raise ErrRecord (regmap/ErrRecord.h).

// One 4-character pattern per hex digit value: "0000" … "1111".
extern const char* const kNibbleTable[16];

// Each hex digit becomes its 4-bit pattern; "" gives "". Throws ErrRecord 5 "cbaseHex2Bin()" "Parameter passed is
// not a valid hex string" for any character that is not a hex digit.
std::string cbaseHex2Bin(const std::string& HexStr);

// Every "1" becomes "0" and every other character "1"; the length is kept.
std::string cbaseBinStrNot(const std::string& BinStr);

// Hex digits of a binary string, left-padded with "0" to `Digits` characters (the string is first left-padded to a
// multiple of 4 bits). A 4-character group that is not binary shows the "cbaseBinStr2Hex: Type Missmatch" message
// through the notifier and contributes no digit; the conversion goes on.
std::string cbaseBinStr2Hex(const std::string& BinStr, int Digits);
