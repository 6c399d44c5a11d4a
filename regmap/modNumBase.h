#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "regmap/Decimal.h"

// Conversions between whole numbers and binary or hexadecimal strings, and the exact helpers of the modulus
// arithmetic. Binary strings: "0"/"1", most significant bit first, length = width. Hex strings: upper-case digits
// when produced, either case accepted on input, no prefix.
// Failures raise ErrRecord (regmap/ErrRecord.h) with the numbers, sources and descriptions given per routine; a
// Decimal overflow inside a routine raises DecimalError 6 (an ErrRecord too).

// A number argument: a whole number, a Decimal, a double, or a text that reads as a number: plain decimal ("12.5",
// "1E3", point as separator) or "&h" followed by 1..24 hex digits ("&hFF" is 255; the value is taken unsigned).
// Texts are checked by the routine that receives them.
class NumArg {
 public:
  template <std::integral T>
  requires(!std::same_as<T, bool>) NumArg(T v)
      : kind_(Kind::Exact), exact_(v) {}                         // NOLINT(google-explicit-constructor)
  NumArg(const Decimal& v) : kind_(Kind::Exact), exact_(v) {}    // NOLINT
  NumArg(double v) : kind_(Kind::Double), double_(v) {}          // NOLINT
  NumArg(const char* v) : kind_(Kind::Text), text_(v) {}         // NOLINT
  NumArg(const std::string& v) : kind_(Kind::Text), text_(v) {}  // NOLINT
  NumArg(std::string_view v) : kind_(Kind::Text), text_(v) {}    // NOLINT

  bool IsNumeric() const;
  // The exact value; a double through its 15-digit text. Throws ErrRecord 13 (`source`, "Type mismatch") for a
  // text that is not a number, DecimalError 6 beyond the range.
  Decimal ToDecimal(const char* source) const;
  bool IsDouble() const { return kind_ == Kind::Double; }
  double Double() const { return double_; }

 private:
  enum class Kind { Exact, Double, Text };
  Kind kind_;
  Decimal exact_;
  double double_ = 0;
  std::string text_;
};

// One 4-character pattern per hex digit value: "0000" … "1111".
extern const char* const kNibbleTable[16];

// Exactly `Bits` characters (all 96 when Bits > 96; "" for Bits <= 0): the low bits of Num, two's complement when
// Num is negative (-1 with 8 bits is "11111111"). A fraction gives bit 0 = 1 only for an exactly odd whole number.
std::string cbaseDec2BinStr(const NumArg& Num, int Bits);
// Exactly `Digits` hex characters of Num (>= 0): the low digits, or left-padded with "0" beyond 25 digits.
// A negative Num throws ErrRecord 5 "cbaseDec2HexStr()".
std::string cbaseDec2HexStr(const NumArg& Num, int Digits);
// At least `Digits` hex characters of Num (>= 0), never cut: cbaseHex(255, 1) is "FF". A double is converted as it
// is (exact for whole numbers below 2^53), any fraction dropped. Throws ErrRecord 5 "cbaseHex()" "Num can only be a
// numeric value." for a text that is not a number (and a NaN or infinity); "Invalid procedure call or argument"
// for a negative Num.
std::string cbaseHex(const NumArg& Num, int Digits);
// As cbaseHex; its errors carry the source "cbaseHexStr()".
std::string cbaseHexStr(const NumArg& Num, int Digits);
// Exactly `Digits` hex characters, two's complement for a negative Num (-1 with 4 digits is "FFFF"). Beyond 24
// digits the value is sign-extended.
std::string cbaseDec2HexNegs(const NumArg& Num, int Digits);

// The unsigned value of a binary string; "" is 0; characters other than "1" count as 0 ("1x1" is 5). Throws
// ErrRecord 5 "cbaseBinS2Dec()" "To many bits: Can only convert 111 bit string!!!" for a numeric text of more than
// 111 characters, DecimalError 6 for a "1" at bit 96 or above.
Decimal cbaseBinS2Dec(const std::string& BinStr);
// The signed value, two's complement over the string's own width ("1000" is -8). Errors as cbaseBinS2Dec.
Decimal cbaseBinS2DecNegs(const std::string& BinStr);
// The unsigned value of a hex string as a double (exact up to 13 digits); "" is 0. Throws ErrRecord 13
// "cbaseHexStr2Dec()" "Type mismatch - Invalid input string." for a character that is not a hex digit.
double cbaseHexStr2Dec(const std::string& HexStr);
// The signed value, two's complement over 4 bits per digit ("FF" is -1, "0FF" is 255). Errors as cbaseHexStr2Dec.
Decimal cbaseHexStr2DecNegs(const std::string& HexStr);

// Hex digits of a binary string, left-padded with "0" to `Digits` characters (the string is first left-padded to a
// multiple of 4 bits). A 4-character group that is not binary shows the "cbaseBinStr2Hex: Type Missmatch" message
// through the notifier and contributes no digit; the conversion goes on.
std::string cbaseBinStr2Hex(const std::string& BinStr, int Digits);
// Each hex digit becomes its 4-bit pattern; "" gives "". Throws ErrRecord 5 "cbaseHex2Bin()" "Parameter passed is
// not a valid hex string" for any character that is not a hex digit.
std::string cbaseHex2Bin(const std::string& HexStr);
// Every "1" becomes "0" and every other character "1"; the length is kept.
std::string cbaseBinStrNot(const std::string& BinStr);

// The whole part of X, toward zero (-3.5 gives -3).
Decimal cbaseTrunc(const NumArg& X);
// A - B * trunc(A / B); the sign follows A. DecimalError 11 when B is 0.
Decimal cbaseMod(const NumArg& A, const NumArg& B);
// Greatest common divisor of |A| and |B| (cbaseGCD(12, 18) = 6); a zero argument gives the other one.
Decimal cbaseGCD(const NumArg& A, const NumArg& B);
// Base multiplied by itself Exp - 1 times. NOTE: an Exp of 1 or less gives Base itself, so cbasePower(10, 0) is 10;
// the fraction reduction of the modulus arithmetic only relies on both of its numbers getting the same factor.
Decimal cbasePower(const NumArg& Base, int Exp);
