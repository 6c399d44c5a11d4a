#include "regmap/modNumBase.h"

#include "app/Notifier.h"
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
int NibbleIndex(const std::string& group) {
  for (int i = 0; i < 16; ++i) {
    if (group == kNibbleTable[i]) return i;
  }
  return -1;
}

std::string LeftPad(std::string s, size_t width, char fill) {
  if (s.size() < width) s.insert(0, width - s.size(), fill);
  return s;
}

}  // namespace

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

std::string cbaseBinStr2Hex(const std::string& BinStr, int Digits) {
  const std::string bits = LeftPad(BinStr, (BinStr.size() + 3) / 4 * 4, '0');
  std::string hex;
  for (size_t i = 0; i < bits.size(); i += 4) {
    const int d = NibbleIndex(bits.substr(i, 4));
    if (d < 0) {
      notifier().MsgBox("Error: and invalid value was passed. Only binary strings can be passed to this function.",
                        "cbaseBinStr2Hex: Type Missmatch", MsgIcon::Critical, MsgButtons::Ok);
      continue;
    }
    hex += kHexDigits[d];
  }
  return LeftPad(hex, Digits > 0 ? static_cast<size_t>(Digits) : 0, '0');
}
