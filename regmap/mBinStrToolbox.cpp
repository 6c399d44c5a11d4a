#include "regmap/mBinStrToolbox.h"

#include "regmap/ErrRecord.h"

int GetBinStrBitValue(const std::string& BinStr, int Bit) {
  const int len = static_cast<int>(BinStr.size());
  if (Bit < 0 || Bit >= len)
    throw ErrRecord(kErrBitNotPresent, "GetBinStrBitValue()", "Specified bit not present in binary string.");
  return BinStr[len - 1 - Bit] != '0' ? 1 : 0;
}

uint8_t SetByteBitValue(uint8_t Value, int Bit, bool State) {
  if (Bit < 0 || Bit > 7) throw ErrRecord(kErrInvalidCall, "SetByteBitValue()", "Invalid procedure call or argument");
  const auto mask = static_cast<uint8_t>(1u << Bit);
  return State ? static_cast<uint8_t>(Value | mask) : static_cast<uint8_t>(Value & ~mask);
}
