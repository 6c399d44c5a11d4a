// Raw register access as the Debug window offers it: by address (REGister<addr>) or by name (REGister:NAMEd).
#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiValues.h"

namespace scpi {

namespace {

constexpr int kMaxAddress = 31;  // the serial instruction's five address bits

std::string Hex(const std::string& bits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string padded = std::string((4 - bits.size() % 4) % 4, '0') + bits;
  std::string out = "#H";
  for (size_t i = 0; i < padded.size(); i += 4) {
    int v = 0;
    for (size_t k = 0; k < 4; ++k) v = v * 2 + (padded[i + k] == '1' ? 1 : 0);
    out += kDigits[v];
  }
  return out;
}

// The value as `width` binary digits; -222 when it does not fit. A register of 64 bits takes every value as #H, #Q
// or #B, its top bit set included (the ramp limits and the modulus limit often have it).
std::string Bits(const Param& p, int width) {
  const long long max = width >= 63 ? INT64_MAX : (1LL << width) - 1;
  const bool wide = width >= 64 && p.kind == ParamKind::NonDecimal;
  const auto v = wide ? p.whole : static_cast<unsigned long long>(Whole(p, 0, max, 0));
  std::string bits(static_cast<size_t>(width), '0');
  for (int b = 0; b < width; ++b) bits[static_cast<size_t>(width - 1 - b)] = ((v >> b) & 1) ? '1' : '0';
  return bits;
}

int Checked(Call& c, int address) {
  if (c.chip.RegisterWidth(address) == 0) throw ExecError{kHeaderSuffixOutOfRange, "no register at this address"};
  return address;
}

int Named(Call& c, const Param& p) {
  const std::string name = Name(p);
  const int address = c.chip.RegisterAddress(name);
  if (address < 0) throw ExecError{kIllegalParameterValue, "no register named " + name};
  return address;
}

}  // namespace

void AddRawCommands(std::vector<CommandEntry>& t) {
  t.push_back({Pattern("REGister#"),
               [](Call& c) {
                 const int address = Checked(c, c.Suffix(0, 1, 0, kMaxAddress));
                 ExpectCount(c.Params(), 1, 1);
                 c.chip.WriteRegister(address, Bits(c.Params()[0], c.chip.RegisterWidth(address)));
               },
               [](Call& c) {
                 const int address = Checked(c, c.Suffix(0, 1, 0, kMaxAddress));
                 ExpectCount(c.Params(), 0, 0);
                 c.answer = Hex(c.chip.ReadRegister(address));
               }});
  t.push_back({Pattern("REGister:NAMEd"),
               [](Call& c) {
                 ExpectCount(c.Params(), 2, 2);
                 const int address = Named(c, c.Params()[0]);
                 c.chip.WriteRegister(address, Bits(c.Params()[1], c.chip.RegisterWidth(address)));
               },
               [](Call& c) {
                 ExpectCount(c.Params(), 1, 1);
                 c.answer = Hex(c.chip.ReadRegister(Named(c, c.Params()[0])));
               }});
}

}  // namespace scpi
