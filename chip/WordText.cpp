#include "chip/WordText.h"

#include <charconv>

#include "regmap/modNumBase.h"

std::string WordBin(long long w, int bits) { return cbaseDec2BinStr(w, bits); }

long long BinWord(const std::string& bin) {
  std::string clean(bin);
  for (char& c : clean) c = c != '0' ? '1' : '0';
  return clean.empty() ? 0 : cbaseBinS2Dec(clean).ToInt64();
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
