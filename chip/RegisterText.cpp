#include "chip/RegisterText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "chip/OpError.h"
#include "regmap/cRegMap.h"
#include "regmap/modNumBase.h"

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool HasPrefix(const std::string& s, const char* p) { return Lower(s.substr(0, 2)) == p; }

std::string MaxHex(int width) { return "0x" + std::string(static_cast<size_t>((width + 3) / 4), 'F'); }

[[noreturn]] void Refuse(ValueFault fault, const std::string& message) { throw BadValueError(fault, message); }

}  // namespace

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
    Refuse(ValueFault::OutOfRange, "unknown register \"" + Shown(text) + "\": give a name (" + first + " ... " + last +
                                       ") or an address 0 to " + std::to_string(map.GetRegAddr(map.RegCount())));
  }
  return address;
}

std::string RegisterLabel(cRegMap& map, int address) {
  std::string name;
  map.GetRegName(map.GetRegIdx(address), name);
  return name + " (0x" + cbaseDec2HexStr(address, 2) + ")";
}

int RegisterWidth(cRegMap& map, int address) {
  int width = 0;
  if (!map.GetRegLength(address, width)) return 0;
  return width;
}

std::string ParseRegisterValue(const std::string& text, int width, const std::string& label) {
  const std::string range = " for " + label + ", " + std::to_string(width) + " bits: hex 0x0 to " + MaxHex(width) +
                            " or " + std::to_string(width) + " binary digits";
  const std::string shown = "value \"" + Shown(text) + "\"";
  std::string bits;
  const bool binPrefix = HasPrefix(text, "0b");
  const bool hexPrefix = HasPrefix(text, "0x");
  const bool plainBinary = static_cast<int>(text.size()) == width && text.find_first_not_of("01") == std::string::npos;
  if (binPrefix || plainBinary) {
    bits = binPrefix ? text.substr(2) : text;
    if (bits.empty() || bits.find_first_not_of("01") != std::string::npos)
      Refuse(ValueFault::NotANumber, shown + " is not binary" + range);
  } else if (hexPrefix) {
    const std::string hex = text.substr(2);
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Refuse(ValueFault::NotANumber, shown + " is not hex" + range);
    bits = cbaseHex2Bin(hex);
  } else {
    // "12" could be hex or decimal (or short binary): a script that meant one of them must say which.
    Refuse(ValueFault::NotANumber,
           shown + " is ambiguous: write hex with 0x (0x" + Shown(text) + ") or binary" + range);
  }
  const size_t first = bits.find('1');
  const size_t used = first == std::string::npos ? 0 : bits.size() - first;
  if (used > static_cast<size_t>(width)) Refuse(ValueFault::OutOfRange, shown + " is too large" + range);
  bits = bits.substr(bits.size() - std::min(bits.size(), static_cast<size_t>(width)));
  return std::string(static_cast<size_t>(width) - bits.size(), '0') + bits;
}

std::string HexOfBits(const std::string& bits) {
  return cbaseBinStr2Hex(bits, static_cast<int>((bits.size() + 3) / 4));
}
