#include "chip/ExactRatio.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

using u128 = unsigned __int128;

std::optional<Dec15> ToDec15(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  char buf[64];
  // %.15g without the C locale's say in the separator
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 15);
  *res.ptr = '\0';
  Dec15 d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  int scale = 0;
  bool afterPoint = false;
  for (; *p && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      afterPoint = true;
      continue;
    }
    d.coefficient = d.coefficient * 10 + static_cast<unsigned>(*p - '0');
    if (afterPoint) ++scale;
  }
  const int exp10 = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
  d.exponent = exp10 - scale;
  if (d.coefficient == 0) d.negative = false;
  return d;
}

namespace {
bool MulOk(u128 a, u128 b, u128& out) { return !__builtin_mul_overflow(a, b, &out); }
}  // namespace

bool Pow10(int n, u128& out) {
  out = 1;
  for (int i = 0; i < n; ++i)
    if (!MulOk(out, 10, out)) return false;
  return true;
}

std::optional<__int128> RatioHalfEven(double a, u128 mul, double b) {
  const auto da = ToDec15(a);
  const auto db = ToDec15(b);
  if (!da || !db || db->coefficient == 0) return std::nullopt;
  u128 num = 0;
  u128 den = db->coefficient;
  if (!MulOk(da->coefficient, mul, num)) return std::nullopt;
  const int shift = da->exponent - db->exponent;
  u128 scale;
  if (!Pow10(std::abs(shift), scale)) return std::nullopt;
  if (shift >= 0 ? !MulOk(num, scale, num) : !MulOk(den, scale, den)) return std::nullopt;
  u128 q = num / den;
  const u128 r = num % den;
  const u128 twice = r * 2;  // r < den < 2^127 for any den that fitted above... checked below
  if (r > (~u128(0)) / 2) return std::nullopt;
  if (twice > den || (twice == den && (q & 1))) ++q;
  if (q > static_cast<u128>(~(__int128(1) << 127))) return std::nullopt;
  const __int128 s = static_cast<__int128>(q);
  return (da->negative != db->negative) ? -s : s;
}

std::string Int128Text(__int128 v) {
  if (v == 0) return "0";
  const bool neg = v < 0;
  u128 u = neg ? u128(0) - u128(v) : u128(v);
  std::string s;
  while (u) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

std::string ExactText(u128 numerator, int bits, int exp10) {
  const u128 mask = (static_cast<u128>(1) << bits) - 1;
  std::string digits = Int128Text(static_cast<__int128>(numerator >> bits));
  int point = static_cast<int>(digits.size()) + exp10;
  for (u128 r = numerator & mask; r != 0; r &= mask) {
    r *= 10;
    digits += static_cast<char>('0' + static_cast<int>(r >> bits));
  }
  if (point <= 0) {
    digits.insert(0, static_cast<size_t>(1 - point), '0');
    point = 1;
  }
  if (point > static_cast<int>(digits.size())) digits.append(static_cast<size_t>(point) - digits.size(), '0');
  std::string whole = digits.substr(0, static_cast<size_t>(point));
  std::string fraction = digits.substr(static_cast<size_t>(point));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fraction.empty() ? whole : whole + "." + fraction;
}
