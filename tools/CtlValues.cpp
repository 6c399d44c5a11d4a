#include "tools/CtlValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "chip/ExactRatio.h"
#include "chip/modEditDialogSubs.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"
#include "tools/CtlErrors.h"

namespace {

using u128 = unsigned __int128;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool HasPrefix(const std::string& s, const char* p) { return Lower(s.substr(0, 2)) == p; }

// A non-negative decimal number as digits * 10^exponent: no leading zeros in `digits` (empty for zero).
struct DecimalDigits {
  std::string digits;
  long exponent = 0;
};

// Reads plain decimal text with an optional exponent ("0.5", "2.5e1", ".5"). Nothing for anything else.
std::optional<DecimalDigits> ReadDecimalDigits(const std::string& text) {
  DecimalDigits d;
  size_t i = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      any = true;
      if (!(d.digits.empty() && c == '0')) d.digits += c;
      if (point) --d.exponent;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    long e = 0;
    const char* begin = text.data() + i + 1;
    if (begin < text.data() + text.size() && *begin == '+') ++begin;
    const auto res = std::from_chars(begin, text.data() + text.size(), e);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || e < -100000 || e > 100000) return std::nullopt;
    d.exponent += e;
  }
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

// -1, 0 or 1 as a is below, equal to or above b.
int Compare(const DecimalDigits& a, const DecimalDigits& b) {
  if (a.digits.empty() || b.digits.empty()) return a.digits.empty() ? (b.digits.empty() ? 0 : -1) : 1;
  const long magA = static_cast<long>(a.digits.size()) + a.exponent;
  const long magB = static_cast<long>(b.digits.size()) + b.exponent;
  if (magA != magB) return magA < magB ? -1 : 1;
  const size_t n = std::max(a.digits.size(), b.digits.size());
  const std::string da = a.digits + std::string(n - a.digits.size(), '0');
  const std::string db = b.digits + std::string(n - b.digits.size(), '0');
  return da < db ? -1 : (da > db ? 1 : 0);
}

std::string MaxHex(int width) { return "0x" + std::string(static_cast<size_t>((width + 3) / 4), 'F'); }

}  // namespace

double ParseNumberArg(const std::string& text, const std::string& what) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, v);
  if (text.empty() || res.ec != std::errc() || res.ptr != end || !std::isfinite(v))
    throw CtlError(kExitBadValue, what + " \"" + text + "\" is not a number");
  return v;
}

int ParseWholeArg(const std::string& text, int min, int max, const std::string& what) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, v);
  if (text.empty() || res.ec != std::errc() || res.ptr != end || v < min || v > max)
    throw CtlError(kExitBadValue,
                   what + " \"" + text + "\" is out of range: " + std::to_string(min) + " to " + std::to_string(max));
  return v;
}

std::optional<SimBoardOptions> ParseSimArg(bool given, const std::string& text) {
  if (!given) return std::nullopt;
  SimBoardOptions o;
  if (const auto error = ParseSimBoardOptions(text == "true" ? std::string() : text, o))
    throw CtlError(kExitUsage, "--sim: " + *error);
  return o;
}

int FindRegister(cRegMap& map, const std::string& text) {
  for (int i = 0; i <= map.RegCount(); ++i) {
    std::string name;
    map.GetRegName(i, name);
    if (Lower(name) == Lower(text)) return map.GetRegAddr(i);
  }
  int address = -1;
  const bool hex = HasPrefix(text, "0x");
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign, which an address never has ("0x-0" is no register 0).
  const bool digitFirst = begin != end && std::isxdigit(static_cast<unsigned char>(*begin));
  const auto res = std::from_chars(begin, end, address, hex ? 16 : 10);
  if (!digitFirst || res.ec != std::errc() || res.ptr != end || map.GetRegIdx(address) < 0) {
    std::string first, last;
    map.GetRegName(0, first);
    map.GetRegName(map.RegCount(), last);
    throw CtlError(kExitBadValue, "unknown register \"" + text + "\": give a name (" + first + " ... " + last +
                                      ") or an address 0 to " + std::to_string(map.GetRegAddr(map.RegCount())));
  }
  return address;
}

std::string RegisterLabel(cRegMap& map, int address) {
  std::string name;
  map.GetRegName(map.GetRegIdx(address), name);
  return name + " (0x" + cbaseDec2HexStr(address, 2) + ")";
}

std::string ParseRegisterValue(const std::string& text, int width, const std::string& label) {
  const std::string range = " for " + label + ", " + std::to_string(width) + " bits: hex 0x0 to " + MaxHex(width) +
                            " or " + std::to_string(width) + " binary digits";
  std::string bits;
  const bool binPrefix = HasPrefix(text, "0b");
  const bool hexPrefix = HasPrefix(text, "0x");
  const bool plainBinary = static_cast<int>(text.size()) == width && text.find_first_not_of("01") == std::string::npos;
  if (binPrefix || plainBinary) {
    bits = binPrefix ? text.substr(2) : text;
    if (bits.empty() || bits.find_first_not_of("01") != std::string::npos)
      throw CtlError(kExitBadValue, "value \"" + text + "\" is not binary" + range);
  } else if (hexPrefix) {
    const std::string hex = text.substr(2);
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw CtlError(kExitBadValue, "value \"" + text + "\" is not hex" + range);
    bits = cbaseHex2Bin(hex);
  } else {
    // "12" could be hex or decimal (or short binary): a script that meant one of them must say which.
    throw CtlError(kExitBadValue,
                   "value \"" + text + "\" is ambiguous: write hex with 0x (0x" + text + ") or binary" + range);
  }
  const size_t first = bits.find('1');
  const size_t used = first == std::string::npos ? 0 : bits.size() - first;
  if (used > static_cast<size_t>(width)) throw CtlError(kExitBadValue, "value \"" + text + "\" is too large" + range);
  bits = bits.substr(bits.size() - std::min(bits.size(), static_cast<size_t>(width)));
  return std::string(static_cast<size_t>(width) - bits.size(), '0') + bits;
}

std::optional<uint64_t> ExactToneWord(const std::string& mhzText, double sysClkMHz, int bits) {
  const double estimate = ParseNumberArg(mhzText, "frequency");
  const bool negativeZero = mhzText.rfind('-', 0) == 0 && estimate == 0;
  const auto f = ReadDecimalDigits(negativeZero ? mhzText.substr(1) : mhzText);
  if (!f) throw CtlError(kExitBadValue, "frequency \"" + mhzText + "\" is not a number");
  if (estimate < 0) throw CtlError(kExitBadValue, "frequency \"" + mhzText + "\" is below 0");
  const auto clk = ToDec15(sysClkMHz);
  if (!clk || clk->negative || clk->coefficient == 0) return std::nullopt;
  // The word is the count of thresholds (j + 1/2) * clock / 2^bits, j = 0, 1, ..., at or below the frequency: each
  // threshold is an exact decimal, so the comparison is exact. The double only says where to start counting.
  const auto threshold = [&](uint64_t j) {
    return *ReadDecimalDigits(ExactText((2 * static_cast<u128>(j) + 1) * clk->coefficient, bits + 1, clk->exponent));
  };
  const double top = std::ldexp(1.0, bits);
  const double start = std::clamp(std::floor(estimate / sysClkMHz * top + 0.5), 0.0, top);
  auto word = static_cast<uint64_t>(start);
  while (word > 0 && Compare(*f, threshold(word - 1)) < 0) --word;
  while (word <= static_cast<uint64_t>(top) && Compare(*f, threshold(word)) >= 0) ++word;
  return word;
}

std::string HexOfBits(const std::string& bits) {
  return cbaseBinStr2Hex(bits, static_cast<int>((bits.size() + 3) / 4));
}

std::string ExactFrequencyText(uint64_t word, double sysClkMHz, int bits) {
  const auto clk = ToDec15(sysClkMHz);
  if (!clk || clk->negative) return "0";
  return ExactText(clk->coefficient * word, bits, clk->exponent);
}

std::string ExactPhaseText(int pow) {
  // 360 / 2^14 = 45 / 2^11
  return ExactText(static_cast<u128>(std::max(pow, 0)) * 45, 11, 0);
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
