#pragma once

#include <cstdint>
#include <string>

// Bit access on binary strings ("0"/"1" text, most significant bit first; bit 0 is the last character) and bytes.

// 1 when the character of bit `Bit` is anything but "0", else 0. Throws ErrRecord 20001 "GetBinStrBitValue()" when
// Bit < 0 or Bit >= the string's length.
int GetBinStrBitValue(const std::string& BinStr, int Bit);

// Value with bit `Bit` (0..7) set (State true) or cleared. Throws ErrRecord 5 for a bit outside 0..7.
uint8_t SetByteBitValue(uint8_t Value, int Bit, bool State);
