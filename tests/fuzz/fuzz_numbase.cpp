// The number-base conversions: any argument gives a result of the promised shape or the routine's own error record,
// and the conversions undo one another where they should.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "regmap/ErrRecord.h"
#include "regmap/mBinStrToolbox.h"
#include "regmap/modNumBase.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

bool IsBinary(const std::string& s) { return s.find_first_not_of("01") == std::string::npos; }
bool IsUpperHex(const std::string& s) { return s.find_first_not_of("0123456789ABCDEF") == std::string::npos; }

// Runs a conversion; an error record is a valid answer to a bad argument.
template <typename F>
void Try(F f) {
  try {
    f();
  } catch (const ErrRecord&) {
  }
}

// A number argument of any kind: text, double or whole number.
NumArg AnyNumber(FuzzInput& in, std::string& text) {
  switch (in.Byte() % 3) {
    case 0:
      text = in.Text(40);
      return NumArg(text);
    case 1:
      return NumArg(in.Double());
    default: {
      int64_t v = 0;
      for (int i = 0; i < 8; ++i) v = static_cast<int64_t>(static_cast<uint64_t>(v) << 8 | in.Byte());
      return NumArg(v);
    }
  }
}

void ToStrings(FuzzInput& in) {
  std::string text;
  const NumArg num = AnyNumber(in, text);
  const int width = in.IntInRange(-2, 120);
  Try([&] {
    const std::string bits = cbaseDec2BinStr(num, width);
    FUZZ_CHECK(IsBinary(bits) && bits.size() == static_cast<size_t>(std::clamp(width, 0, 96)));
  });
  Try([&] {
    const std::string hex = cbaseDec2HexStr(num, width);
    FUZZ_CHECK(IsUpperHex(hex) && hex.size() == static_cast<size_t>(std::max(width, 0)));
  });
  Try([&] {
    const std::string hex = cbaseHex(num, width);
    FUZZ_CHECK(IsUpperHex(hex) && hex.size() >= static_cast<size_t>(std::max(width, 1)));
  });
  Try([&] {
    const std::string hex = cbaseDec2HexNegs(num, width);
    FUZZ_CHECK(IsUpperHex(hex) && hex.size() == static_cast<size_t>(std::max(width, 0)));
  });
  // A whole number that fits its width comes back from its binary string.
  Try([&] {
    const Decimal v = num.ToDecimal("fuzz").Trunc();
    const int bits = std::clamp(width, 1, 96);
    const std::string s = cbaseDec2BinStr(v, bits);
    if (!v.IsNegative() && (bits == 96 || v < Decimal::Pow2(bits))) FUZZ_CHECK(cbaseBinS2Dec(s) == v);
    if (bits < 96 && v.Abs() < Decimal::Pow2(bits - 1)) FUZZ_CHECK(cbaseBinS2DecNegs(s) == v);
  });
}

void FromStrings(FuzzInput& in) {
  const std::string text = in.Text(140);
  const int digits = in.IntInRange(-2, 40);
  Try([&] {
    const Decimal v = cbaseBinS2Dec(text);
    if (text.size() <= 96 && IsBinary(text) && !text.empty())
      FUZZ_CHECK(cbaseDec2BinStr(v, static_cast<int>(text.size())) == text);
  });
  Try([&] { cbaseBinS2DecNegs(text); });
  Try([&] {
    const double v = cbaseHexStr2Dec(text);
    FUZZ_CHECK(!std::isnan(v) && v >= 0);
  });
  Try([&] { cbaseHexStr2DecNegs(text); });
  Try([&] {
    const std::string bits = cbaseHex2Bin(text);
    FUZZ_CHECK(IsBinary(bits) && bits.size() == 4 * text.size());
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    FUZZ_CHECK(cbaseBinStr2Hex(bits, static_cast<int>(text.size())) == upper);
  });
  const std::string hex = cbaseBinStr2Hex(text, digits);
  FUZZ_CHECK(IsUpperHex(hex) && hex.size() >= static_cast<size_t>(std::max(digits, 0)));
  if (IsBinary(text)) FUZZ_CHECK(hex.size() >= (text.size() + 3) / 4);
  const std::string inverted = cbaseBinStrNot(text);
  FUZZ_CHECK(inverted.size() == text.size() && IsBinary(inverted));
  Try([&] {
    const int bit = in.IntInRange(-2, 150);
    const int v = GetBinStrBitValue(text, bit);
    FUZZ_CHECK((v == 0 || v == 1) && bit >= 0 && bit < static_cast<int>(text.size()));
  });
}

void ExactHelpers(FuzzInput& in) {
  std::string ta, tb;
  const NumArg a = AnyNumber(in, ta);
  const NumArg b = AnyNumber(in, tb);
  Try([&] {
    const Decimal t = cbaseTrunc(a);
    FUZZ_CHECK(t.IsInteger());
  });
  Try([&] { cbaseMod(a, b); });
  Try([&] {
    const Decimal x = a.ToDecimal("fuzz").Trunc();
    const Decimal y = b.ToDecimal("fuzz").Trunc();
    const Decimal g = cbaseGCD(x, y);
    FUZZ_CHECK(!g.IsNegative());
    if (!g.IsZero()) FUZZ_CHECK(Decimal::Mod(x, g).IsZero() && Decimal::Mod(y, g).IsZero());
  });
  Try([&] { cbasePower(a, in.IntInRange(-2, 40)); });
  const int value = in.Byte();
  const int bit = in.IntInRange(0, 7);
  FUZZ_CHECK(SetByteBitValue(static_cast<uint8_t>(value), bit, true) == (value | (1 << bit)));
  FUZZ_CHECK(SetByteBitValue(static_cast<uint8_t>(value), bit, false) == (value & ~(1 << bit)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  switch (in.Byte() % 3) {
    case 0:
      ToStrings(in);
      break;
    case 1:
      FromStrings(in);
      break;
    default:
      ExactHelpers(in);
  }
  return 0;
}
