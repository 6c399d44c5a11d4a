#include "tools/CtlValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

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

// numerator * 10^exp10 / 2^bits written out exactly (the division by a power of two always ends).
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
  const auto res = std::from_chars(begin, end, address, hex ? 16 : 10);
  if (begin == end || res.ec != std::errc() || res.ptr != end || map.GetRegIdx(address) < 0) {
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
  const bool plainBinary = static_cast<int>(text.size()) == width && text.find_first_not_of("01") == std::string::npos;
  if (binPrefix || plainBinary) {
    bits = binPrefix ? text.substr(2) : text;
    if (bits.empty() || bits.find_first_not_of("01") != std::string::npos)
      throw CtlError(kExitBadValue, "value \"" + text + "\" is not binary" + range);
  } else {
    const std::string hex = HasPrefix(text, "0x") ? text.substr(2) : text;
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw CtlError(kExitBadValue, "value \"" + text + "\" is neither hex nor binary" + range);
    bits = cbaseHex2Bin(hex);
  }
  const size_t first = bits.find('1');
  const size_t used = first == std::string::npos ? 0 : bits.size() - first;
  if (used > static_cast<size_t>(width)) throw CtlError(kExitBadValue, "value \"" + text + "\" is too large" + range);
  bits = bits.substr(bits.size() - std::min(bits.size(), static_cast<size_t>(width)));
  return std::string(static_cast<size_t>(width) - bits.size(), '0') + bits;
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
