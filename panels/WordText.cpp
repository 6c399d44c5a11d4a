#include "panels/WordText.h"

#include <charconv>

#include "regmap/modNumBase.h"

std::string WordBin(long long w, int bits) {
  std::string s(bits, '0');
  const auto u = static_cast<unsigned long long>(w);
  for (int i = 0; i < bits && i < 64; ++i)
    if ((u >> i) & 1ULL) s[bits - 1 - i] = '1';
  return s;
}

long long BinWord(const std::string& bin) {
  unsigned long long v = 0;
  for (char c : bin) v = (v << 1) | (c != '0' ? 1ULL : 0ULL);
  return static_cast<long long>(v);
}

long long TagWord(const std::string& tag) {
  long long v = 0;
  const char* b = tag.data();
  const char* e = b + tag.size();
  if (b != e && *b == '+') ++b;
  const auto res = std::from_chars(b, e, v);
  return (res.ec == std::errc() && res.ptr == e) ? v : 0;
}

std::string WordHex(long long w, int digits) {
  return cbaseBinStr2Hex(WordBin(w, 4 * ((digits > 16 ? 16 : digits))), digits);
}
