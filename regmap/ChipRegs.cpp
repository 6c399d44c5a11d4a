#include "regmap/ChipRegs.h"

bool BitOf(const std::string& bits, int n) {
  const int len = static_cast<int>(bits.size());
  return n >= 0 && n < len && bits[static_cast<size_t>(len - 1 - n)] != '0';
}

uint64_t FieldOf(const std::string& bits, RegField f) {
  uint64_t v = 0;
  for (int b = f.msb(); b >= f.lsb; --b) v = (v << 1) | (BitOf(bits, b) ? 1u : 0u);
  return v;
}

bool SetFieldOf(std::string& bits, RegField f, uint64_t value) {
  const int len = static_cast<int>(bits.size());
  if (f.lsb < 0 || f.msb() >= len) return false;
  for (int b = f.lsb; b <= f.msb(); ++b)
    bits[static_cast<size_t>(len - 1 - b)] = ((value >> (b - f.lsb)) & 1) ? '1' : '0';
  return true;
}
