#include "chip/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chip/ExactRatio.h"

namespace {
std::function<std::string()>& Source() {
  static std::function<std::string()> source;
  return source;
}

using u128 = unsigned __int128;

std::string WithDecimals(u128 units, int decimals, bool negative) {
  std::string digits = Int128Text(static_cast<__int128>(units));
  if (decimals > 0) {
    if (static_cast<int>(digits.size()) <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, GetDecimalSep());
  }
  return (negative && units != 0) ? "-" + digits : digits;
}
}  // namespace

std::string GetDecimalSep() {
  if (Source()) {
    const std::string s = Source()();
    if (!s.empty()) return s;
  }
  return ".";
}

int GetDecimalSepCode() { return static_cast<unsigned char>(GetDecimalSep()[0]); }

std::function<std::string()> SetDecimalSepSource(std::function<std::string()> source) {
  auto previous = std::move(Source());
  Source() = std::move(source);
  return previous;
}

std::string Text15(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  const auto d = ToDec15(value);
  if (d) {
    // units = round_half_away(coefficient * 10^(exponent + decimals))
    const int shift = d->exponent + decimals;
    u128 units = d->coefficient;
    bool ok = true;
    if (shift >= 0) {
      for (int i = 0; i < shift && ok; ++i) ok = !__builtin_mul_overflow(units, u128(10), &units);
    } else {
      u128 div = 1;
      for (int i = 0; i < -shift && ok; ++i) ok = !__builtin_mul_overflow(div, u128(10), &div);
      if (!ok) {
        units = 0;  // far below the last decimal shown
        ok = true;
      } else {
        const u128 r = units % div;
        units = units / div + (r * 2 >= div ? 1 : 0);
      }
    }
    if (ok && units < (u128(1) << 126)) return WithDecimals(units, decimals, d->negative);
  }
  // Out of the exact range (huge values, infinities): the C library's rounding is good enough there.
  if (!std::isfinite(value)) return "0";
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string s(buf, res.ec == std::errc() ? res.ptr : buf);
  if (const auto dot = s.find('.'); dot != std::string::npos) s.replace(dot, 1, GetDecimalSep());
  return s;
}

int MaskDecimals(const std::string& mask) {
  const auto dot = mask.find('.');
  return dot == std::string::npos ? 0 : static_cast<int>(mask.size() - dot - 1);
}

std::string FormatMask(double value, const std::string& mask) { return FormatFixed(value, MaskDecimals(mask)); }

bool ParseNumber(const std::string& text, double& value) {
  const std::string sep = GetDecimalSep();
  size_t i = 0;
  const size_t n = text.size();
  auto blanks = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  auto isDigit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  std::string plain;  // the number in C notation
  blanks();
  if (i < n && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  int digits = 0;
  while (isDigit(i)) plain += text[i++], ++digits;
  if (text.compare(i, sep.size(), sep) == 0) {
    i += sep.size();
    plain += '.';
    while (isDigit(i)) plain += text[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    if (!isDigit(i)) return false;
    while (isDigit(i)) plain += text[i++];
  }
  blanks();
  if (i != n) return false;
  if (plain[0] == '+') plain.erase(0, 1);
  double v = 0;
  const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), v);  // never the C locale's separator
  if (res.ec != std::errc() || !std::isfinite(v)) return false;
  value = v;
  return true;
}
