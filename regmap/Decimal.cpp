#include "regmap/Decimal.h"

// bid_conf.h first: it maps the names to the library's symbols and sets up the parameter macros.
// clang-format off
#include <bid_conf.h>
#include <bid_functions.h>
// clang-format on

#include <charconv>
#include <ostream>
#include <vector>

// The decimal128 library does the arithmetic; this file is the only one that calls it. Operands are handed over in
// the library's binary-integer encoding, built from our coefficient and scale directly, and results are decoded the
// same way, so no text round trip sits in the arithmetic path.

namespace {

using u128 = unsigned __int128;

constexpr int kMaxScale = 28;
constexpr u128 kMax96 = (static_cast<u128>(1) << 96) - 1;
constexpr int kExponentBias = 6176;
constexpr uint64_t kSignBit = 0x8000000000000000ull;

u128 Pow10(int n) {  // n = 0..38
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

[[noreturn]] void Raise(int number) {
  switch (number) {
    case kErrOverflow:
      throw DecimalError(kErrOverflow, "Decimal", "Overflow");
    case kErrDivisionByZero:
      throw DecimalError(kErrDivisionByZero, "Decimal", "Division by zero");
    default:
      throw DecimalError(kErrTypeMismatch, "Decimal", "Type mismatch");
  }
}

BID_UINT128 Encode(u128 coef, int scale, bool negative) {
  BID_UINT128 x;
  x.w[0] = static_cast<uint64_t>(coef);
  x.w[1] = static_cast<uint64_t>(coef >> 64) | (static_cast<uint64_t>(kExponentBias - scale) << 49) |
           (negative ? kSignBit : 0);
  return x;
}

struct Wide {
  u128 coef;
  int exponent;
  bool negative;
};

// Decodes a finite library result. Specials (infinity, NaN) and the non-canonical form, which the library never
// produces for a finite result, come back as nothing.
std::optional<Wide> Decode(const BID_UINT128& x) {
  const uint64_t hi = x.w[1];
  if (((hi >> 61) & 3) == 3) return std::nullopt;
  const int exponent = static_cast<int>((hi >> 49) & 0x3FFF) - kExponentBias;
  const u128 coef = (static_cast<u128>(hi & 0x1FFFFFFFFFFFFull) << 64) | x.w[0];
  return Wide{coef, exponent, (hi & kSignBit) != 0};
}

// q = c / 10^k rounded as asked; k may exceed what fits u128 (then q is 0 and nothing rounds up, as c < 10^34).
u128 DivPow10(u128 c, int k, Decimal::Rounding mode) {
  if (k <= 0) return c;
  if (k > 38) return 0;
  const u128 p = Pow10(k);
  u128 q = c / p;
  const u128 rem = c % p;
  const u128 half = p / 2;
  switch (mode) {
    case Decimal::Rounding::HalfEven:
      if (rem > half || (rem == half && (q & 1))) ++q;
      break;
    case Decimal::Rounding::HalfAwayFromZero:
      if (rem >= half) ++q;
      break;
    case Decimal::Rounding::TowardZero:
      break;
  }
  return q;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The plain-decimal grammar of TryParse, blanks already trimmed. `limitExponent` refuses exponents of more than six
// digits, which TryParse treats as out of range rather than hand them to the library.
bool IsDecimalText(std::string_view s, bool limitExponent) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0 || (limitExponent && expDigits > 6)) return false;
  }
  return i == s.size();
}

}  // namespace

// Reduces an operation's 34-digit result to our range with a single rounding. The library computed the result
// toward zero; when that dropped anything and the last kept digit is 0, it becomes 1 (a sticky digit), so that the
// half-even rounding below sees "more than half" where the true value was above a tie. The rounding goes to the
// largest scale <= 28 whose coefficient fits 96 bits, each attempt from the unrounded value.
Decimal Decimal::FromWide(u128 coef, int exponent, bool negative, bool inexact) {
  if (inexact && coef % 10 == 0) coef += 1;
  Decimal d;
  if (exponent > 0) {
    for (; exponent > 0; --exponent) {
      if (coef > kMax96) Raise(kErrOverflow);
      coef *= 10;
    }
    if (coef > kMax96) Raise(kErrOverflow);
    d.coef_ = coef;
  } else {
    const int scale = -exponent;
    int s = scale < kMaxScale ? scale : kMaxScale;
    for (;; --s) {
      if (s < 0) Raise(kErrOverflow);
      const u128 q = DivPow10(coef, scale - s, Rounding::HalfEven);
      if (q <= kMax96) {
        d.coef_ = q;
        d.scale_ = s;
        break;
      }
    }
  }
  d.negative_ = negative && d.coef_ != 0;
  return d;
}

Decimal Decimal::Compute(Op op, const Decimal& a, const Decimal& b) {
  const BID_UINT128 x = Encode(a.coef_, a.scale_, a.negative_);
  const BID_UINT128 y = Encode(b.coef_, b.scale_, b.negative_);
  _IDEC_flags flags = 0;
  BID_UINT128 r;
  switch (op) {
    case Op::Add:
      r = bid128_add(x, y, BID_ROUNDING_TO_ZERO, &flags);
      break;
    case Op::Sub:
      r = bid128_sub(x, y, BID_ROUNDING_TO_ZERO, &flags);
      break;
    case Op::Mul:
      r = bid128_mul(x, y, BID_ROUNDING_TO_ZERO, &flags);
      break;
    case Op::Div:
    case Op::IntDiv:
      if (b.IsZero()) Raise(kErrDivisionByZero);
      r = bid128_div(x, y, BID_ROUNDING_TO_ZERO, &flags);
      break;
    case Op::Mod:
      if (b.IsZero()) Raise(kErrDivisionByZero);
      r = bid128_fmod(x, y, &flags);
      break;
  }
  if (flags & (BID_INVALID_EXCEPTION | BID_OVERFLOW_EXCEPTION)) Raise(kErrOverflow);
  auto w = Decode(r);
  if (!w) Raise(kErrOverflow);
  if (op == Op::IntDiv && w->exponent < 0) {
    // The quotient was cut toward zero at 34 digits, which keeps its whole part exact (at most 29 digits).
    w->coef = DivPow10(w->coef, -w->exponent, Rounding::TowardZero);
    w->exponent = 0;
    return FromWide(w->coef, 0, w->negative, false);
  }
  return FromWide(w->coef, w->exponent, w->negative, (flags & BID_INEXACT_EXCEPTION) != 0);
}

Decimal operator+(const Decimal& a, const Decimal& b) { return Decimal::Compute(Decimal::Op::Add, a, b); }
Decimal operator-(const Decimal& a, const Decimal& b) { return Decimal::Compute(Decimal::Op::Sub, a, b); }
Decimal operator*(const Decimal& a, const Decimal& b) { return Decimal::Compute(Decimal::Op::Mul, a, b); }
Decimal operator/(const Decimal& a, const Decimal& b) { return Decimal::Compute(Decimal::Op::Div, a, b); }
Decimal Decimal::Mod(const Decimal& a, const Decimal& b) { return Compute(Op::Mod, a, b); }
Decimal Decimal::IntDiv(const Decimal& a, const Decimal& b) { return Compute(Op::IntDiv, a, b); }

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.negative_ = !negative_ && coef_ != 0;
  return d;
}

Decimal Decimal::Abs() const {
  Decimal d = *this;
  d.negative_ = false;
  return d;
}

bool Decimal::IsNumericText(std::string_view text) { return IsDecimalText(TrimBlanks(text), false); }

std::optional<Decimal> Decimal::TryParse(std::string_view text) {
  text = TrimBlanks(text);
  if (!IsDecimalText(text, false)) return std::nullopt;
  if (!IsDecimalText(text, true)) Raise(kErrOverflow);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  _IDEC_flags flags = 0;
  // The library reads into a non-const buffer and signals bad text only by a NaN; the grammar check above already
  // refused everything it could misread.
  const BID_UINT128 r = bid128_from_string(buf.data(), BID_ROUNDING_TO_ZERO, &flags);
  const auto w = Decode(r);
  if (!w || (flags & (BID_INVALID_EXCEPTION | BID_OVERFLOW_EXCEPTION))) Raise(kErrOverflow);
  return FromWide(w->coef, w->exponent, w->negative, (flags & BID_INEXACT_EXCEPTION) != 0);
}

Decimal Decimal::Parse(std::string_view text) {
  auto d = TryParse(text);
  if (!d) Raise(kErrTypeMismatch);
  return *d;
}

Decimal Decimal::FromDouble(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  auto d = TryParse(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
  if (!d) Raise(kErrOverflow);  // inf, nan
  return *d;
}

Decimal Decimal::Pow2(int n) {
  if (n < 0 || n > 95) Raise(kErrOverflow);
  Decimal d;
  d.coef_ = static_cast<u128>(1) << n;
  return d;
}

Decimal Decimal::Power(const Decimal& base, int exp) {
  Decimal r = 1;
  for (int i = 0; i < exp; ++i) r *= base;
  return r;
}

Decimal Decimal::Round(int scale, Rounding mode) const {
  if (scale < 0) scale = 0;
  if (scale >= scale_) return *this;
  Decimal d;
  d.coef_ = DivPow10(coef_, scale_ - scale, mode);
  d.scale_ = scale;
  d.negative_ = negative_ && d.coef_ != 0;
  return d;
}

bool Decimal::IsInteger() const { return coef_ % Pow10(scale_) == 0; }

std::string Decimal::ToString() const {
  std::string digits;
  u128 c = coef_;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
    c /= 10;
  } while (c != 0);
  if (static_cast<int>(digits.size()) <= scale_) digits.insert(0, static_cast<size_t>(scale_) + 1 - digits.size(), '0');
  if (scale_ > 0) digits.insert(digits.size() - static_cast<size_t>(scale_), 1, '.');
  if (negative_) digits.insert(0, 1, '-');
  return digits;
}

std::string Decimal::ToFixed(int decimals, Rounding mode) const {
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxScale) decimals = kMaxScale;
  const Decimal r = Round(decimals, mode);
  std::string s = r.ToString();
  if (r.scale_ < decimals) {
    if (r.scale_ == 0) s += '.';
    s.append(static_cast<size_t>(decimals - r.scale_), '0');
  }
  return s;
}

double Decimal::ToDouble() const {
  const std::string s = ToString();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

int64_t Decimal::ToInt64() const {
  const Decimal r = RoundHalfEven(0);
  const u128 limit = r.negative_ ? static_cast<u128>(INT64_MAX) + 1 : static_cast<u128>(INT64_MAX);
  if (r.coef_ > limit) Raise(kErrOverflow);
  if (!r.negative_) return static_cast<int64_t>(r.coef_);
  return r.coef_ == limit ? INT64_MIN : -static_cast<int64_t>(r.coef_);
}

uint64_t Decimal::ToUInt64() const {
  const Decimal r = RoundHalfEven(0);
  if (r.negative_ || r.coef_ > UINT64_MAX) Raise(kErrOverflow);
  return static_cast<uint64_t>(r.coef_);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.Sign() != b.Sign()) return a.Sign() <=> b.Sign();
  // Same sign: compare magnitudes at a common scale (the scaled-up side may exceed 128 bits only when it is the
  // larger one, as both coefficients are below 2^96).
  u128 ca = a.coef_, cb = b.coef_;
  auto scaleUp = [](u128& c, int by) {
    for (int i = 0; i < by; ++i) {
      if (c > ~static_cast<u128>(0) / 10) return false;
      c *= 10;
    }
    return true;
  };
  std::strong_ordering mag = std::strong_ordering::equal;
  if (a.scale_ < b.scale_) {
    mag = scaleUp(ca, b.scale_ - a.scale_) ? ca <=> cb : std::strong_ordering::greater;
  } else {
    mag = scaleUp(cb, a.scale_ - b.scale_) ? ca <=> cb : std::strong_ordering::less;
  }
  if (a.Sign() < 0) return 0 <=> mag;
  return mag;
}

std::ostream& operator<<(std::ostream& os, const Decimal& d) { return os << d.ToString(); }
