/*
 * Filters keystrokes for number fields one code at a time and without memory, so the text as a
 * whole is not checked: 1E+-5 passes KeyFilterReal.
 */
#include "regmap/TextUtil.h"

namespace {
bool IsControlOrSpace(int k) { return k >= 0 && k <= 32; }
bool IsDigit(int k) { return k >= '0' && k <= '9'; }
}  // namespace

int KeyFilterReal(int KeyAscii, int DecimalSepCode) {
  if (IsControlOrSpace(KeyAscii)) return KeyAscii;
  if (KeyAscii == '+' || KeyAscii == '-' || IsDigit(KeyAscii)) return KeyAscii;
  // Only the given separator passes: with ',' a typed '.' is dropped.
  if (KeyAscii == DecimalSepCode) return KeyAscii;
  if (KeyAscii == 'E' || KeyAscii == 'e') return 'E';
  return 0;
}

int KeyFilterDecWord(int KeyAscii, int DecimalSepCode) { return KeyFilterReal(KeyAscii, DecimalSepCode); }

int KeyFilterSigned(int KeyAscii) {
  if (IsControlOrSpace(KeyAscii)) return KeyAscii;
  if (KeyAscii == '+' || KeyAscii == '-' || IsDigit(KeyAscii)) return KeyAscii;
  return 0;
}

// A 0 from an earlier filter stays 0, so a dropped key stays dropped in a chain.
int KeyFilterNoSign(int KeyAscii) { return KeyAscii == '+' || KeyAscii == '-' ? 0 : KeyAscii; }

int KeyFilterNoSpace(int KeyAscii) { return KeyAscii == ' ' ? 0 : KeyAscii; }

int KeyFilterHex(int KeyAscii) {
  if (IsControlOrSpace(KeyAscii) || IsDigit(KeyAscii)) return KeyAscii;
  if (KeyAscii >= 'A' && KeyAscii <= 'F') return KeyAscii;
  // For 'c', 99 - 97 + 65 = 67, which is 'C'.
  if (KeyAscii >= 'a' && KeyAscii <= 'f') return KeyAscii - 'a' + 'A';
  return 0;
}

int KeyFilterBin(int KeyAscii) {
  if (IsControlOrSpace(KeyAscii) || KeyAscii == '0' || KeyAscii == '1') return KeyAscii;
  return 0;
}

bool KeyIsValid(int) { return true; }
