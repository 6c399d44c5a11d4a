#include "regmap/modNumBase.h"

#include <cmath>

#include "base/Notifier.h"
#include "regmap/ErrRecord.h"

const char* const kNibbleTable[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                      "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value 0..15 of a hex digit of either case, or -1.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Index of a 4-character group in the nibble table, or -1.
int NibbleIndex(std::string_view group) {
  for (int i = 0; i < 16; ++i) {
    if (group == kNibbleTable[i]) return i;
  }
  return -1;
}

std::string LeftPad(std::string s, int width, char fill) {
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), fill);
  return s;
}

std::string Right(const std::string& s, int n) {
  if (n <= 0) return {};
  return s.size() <= static_cast<size_t>(n) ? s : s.substr(s.size() - static_cast<size_t>(n));
}

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// "&h" followed by 1..24 hex digits.
bool IsAmpHex(std::string_view t) {
  if (t.size() < 3 || t.size() > 26 || t[0] != '&' || (t[1] != 'h' && t[1] != 'H')) return false;
  for (char c : t.substr(2)) {
    if (HexDigitValue(c) < 0) return false;
  }
  return true;
}

[[noreturn]] void InvalidArgument(const char* source) {
  throw ErrRecord(kErrInvalidCall, source, "Invalid procedure call or argument");
}

// cbaseHex and cbaseHexStr: digits until the value is 0, then padded.
std::string HexAtLeast(const NumArg& Num, int Digits, const char* source) {
  if (!Num.IsNumeric()) throw ErrRecord(kErrInvalidCall, source, "Num can only be a numeric value.");
  std::string hex;
  if (Num.IsDouble()) {
    // Whole doubles below 2^53 are exact here; the 15-digit route of ToDecimal would cut 16-digit ones.
    double v = std::trunc(Num.Double());
    if (v < 0) InvalidArgument(source);
    do {
      hex.insert(hex.begin(), kHexDigits[static_cast<int>(std::fmod(v, 16.0))]);
      v = std::trunc(v / 16.0);
    } while (v != 0);
  } else {
    Decimal v = Num.ToDecimal(source).Trunc();
    if (v.IsNegative()) InvalidArgument(source);
    do {
      hex.insert(hex.begin(), kHexDigits[Decimal::Mod(v, 16).ToInt64()]);
      v = Decimal::IntDiv(v, 16);
    } while (!v.IsZero());
  }
  return LeftPad(hex, Digits, '0');
}

void CheckBinLength(const std::string& BinStr) {
  if (BinStr.size() > 111 && Decimal::IsNumericText(BinStr))
    throw ErrRecord(kErrInvalidCall, "cbaseBinS2Dec()", "To many bits: Can only convert 111 bit string!!!");
}

Decimal BinToDecimal(const std::string& BinStr) {
  Decimal sum;
  const int len = static_cast<int>(BinStr.size());
  for (int i = 0; i < len; ++i) {
    if (BinStr[static_cast<size_t>(len - 1 - i)] == '1') sum += Decimal::Pow2(i);
  }
  return sum;
}

[[noreturn]] void HexMismatch() {
  throw ErrRecord(kErrTypeMismatch, "cbaseHexStr2Dec()", "Type mismatch - Invalid input string.");
}

}  // namespace

bool NumArg::IsNumeric() const {
  switch (kind_) {
    case Kind::Exact:
      return true;
    case Kind::Double:
      return std::isfinite(double_);
    case Kind::Text: {
      const auto t = TrimBlanks(text_);
      return IsAmpHex(t) || Decimal::IsNumericText(t);
    }
  }
  return false;
}

Decimal NumArg::ToDecimal(const char* source) const {
  switch (kind_) {
    case Kind::Exact:
      return exact_;
    case Kind::Double:
      return Decimal::FromDouble(double_);
    case Kind::Text:
      break;
  }
  const auto t = TrimBlanks(text_);
  if (IsAmpHex(t)) {
    Decimal v;
    for (char c : t.substr(2)) v = v * 16 + HexDigitValue(c);
    return v;
  }
  if (auto d = Decimal::TryParse(t)) return *d;
  throw ErrRecord(kErrTypeMismatch, source, "Type mismatch");
}

std::string cbaseDec2BinStr(const NumArg& Num, int Bits) {
  Decimal v = Num.ToDecimal("cbaseDec2BinStr()");
  bool invert = false;
  if (v.IsNegative()) {
    // The two's complement of a negative number is the inverted form of |v| - 1.
    v = v.Abs() - 1;
    invert = true;
  }
  std::string bits(96, '0');
  for (int i = 95; i >= 0; --i) {
    const bool one = Decimal::Mod(v, 2) == Decimal(1);
    v = Decimal::IntDiv(v, 2);
    bits[static_cast<size_t>(i)] = one != invert ? '1' : '0';
  }
  return Right(bits, Bits);
}

std::string cbaseDec2HexStr(const NumArg& Num, int Digits) {
  Decimal v = Num.ToDecimal("cbaseDec2HexStr()");
  if (v.IsNegative()) InvalidArgument("cbaseDec2HexStr()");
  std::string hex(25, '0');
  for (int i = 24; i >= 0; --i) {
    hex[static_cast<size_t>(i)] = kHexDigits[Decimal::Mod(v, 16).Trunc().ToInt64()];
    v = Decimal::IntDiv(v, 16);
  }
  return Digits > 25 ? LeftPad(hex, Digits, '0') : Right(hex, Digits);
}

std::string cbaseHex(const NumArg& Num, int Digits) { return HexAtLeast(Num, Digits, "cbaseHex()"); }

std::string cbaseHexStr(const NumArg& Num, int Digits) { return HexAtLeast(Num, Digits, "cbaseHexStr()"); }

std::string cbaseDec2HexNegs(const NumArg& Num, int Digits) {
  if (Digits <= 0) return {};
  const int nibbles = Digits < 24 ? Digits : 24;
  const std::string bits = cbaseDec2BinStr(Num, 4 * nibbles);
  std::string hex;
  for (int i = 0; i < nibbles; ++i) hex += kHexDigits[NibbleIndex(std::string_view(bits).substr(4 * i, 4))];
  return LeftPad(hex, Digits, bits[0] == '1' ? 'F' : '0');
}

Decimal cbaseBinS2Dec(const std::string& BinStr) {
  CheckBinLength(BinStr);
  return BinToDecimal(BinStr);
}

Decimal cbaseBinS2DecNegs(const std::string& BinStr) {
  CheckBinLength(BinStr);
  if (!BinStr.empty() && BinStr[0] == '1') return -(BinToDecimal(cbaseBinStrNot(BinStr)) + 1);
  return BinToDecimal(BinStr);
}

double cbaseHexStr2Dec(const std::string& HexStr) {
  double v = 0;
  double weight = 1;
  for (auto it = HexStr.rbegin(); it != HexStr.rend(); ++it) {
    const int d = HexDigitValue(*it);
    if (d < 0) HexMismatch();
    v += d * weight;
    weight *= 16;
  }
  return v;
}

Decimal cbaseHexStr2DecNegs(const std::string& HexStr) {
  std::string bits;
  for (char c : HexStr) {
    const int d = HexDigitValue(c);
    if (d < 0) HexMismatch();
    bits += kNibbleTable[d];
  }
  return cbaseBinS2DecNegs(bits);
}

std::string cbaseBinStr2Hex(const std::string& BinStr, int Digits) {
  const std::string bits = LeftPad(BinStr, static_cast<int>((BinStr.size() + 3) / 4 * 4), '0');
  std::string hex;
  for (size_t i = 0; i < bits.size(); i += 4) {
    const int d = NibbleIndex(std::string_view(bits).substr(i, 4));
    if (d < 0) {
      notifier().MsgBox("Error: and invalid value was passed. Only binary strings can be passed to this function.",
                        "cbaseBinStr2Hex: Type Missmatch", MsgIcon::Critical, MsgButtons::Ok);
      continue;
    }
    hex += kHexDigits[d];
  }
  return LeftPad(hex, Digits, '0');
}

std::string cbaseHex2Bin(const std::string& HexStr) {
  std::string bits;
  bits.reserve(HexStr.size() * 4);
  for (char c : HexStr) {
    const int d = HexDigitValue(c);
    if (d < 0) throw ErrRecord(kErrInvalidCall, "cbaseHex2Bin()", "Parameter passed is not a valid hex string");
    bits += kNibbleTable[d];
  }
  return bits;
}

std::string cbaseBinStrNot(const std::string& BinStr) {
  std::string s(BinStr.size(), '1');
  for (size_t i = 0; i < BinStr.size(); ++i) {
    if (BinStr[i] == '1') s[i] = '0';
  }
  return s;
}

Decimal cbaseTrunc(const NumArg& X) { return X.ToDecimal("cbaseTrunc()").Trunc(); }

Decimal cbaseMod(const NumArg& A, const NumArg& B) {
  return Decimal::Mod(A.ToDecimal("cbaseMod()"), B.ToDecimal("cbaseMod()"));
}

// Euclid by remainders. Working on magnitudes keeps the loop finite for negative arguments (with a negative B the
// remainder never falls below it), and a zero argument answers at once instead of dividing by zero.
Decimal cbaseGCD(const NumArg& A, const NumArg& B) {
  Decimal a = A.ToDecimal("cbaseGCD()").Abs();
  Decimal b = B.ToDecimal("cbaseGCD()").Abs();
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  do {
    if (a < b) std::swap(a, b);
    a = Decimal::Mod(a, b);
  } while (!a.IsZero());
  return b;
}

Decimal cbasePower(const NumArg& Base, int Exp) {
  const Decimal base = Base.ToDecimal("cbasePower()");
  Decimal r = base;
  for (int i = 1; i < Exp; ++i) r *= base;
  return r;
}
