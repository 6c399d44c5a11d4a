// The exact decimal type: any text parses or is refused cleanly, what it writes reads back to the same number and
// scale, and its arithmetic on whole numbers agrees with 128-bit integer arithmetic wherever the result fits.

#include <charconv>
#include <cmath>
#include <optional>

#include "regmap/Decimal.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using i128 = __int128;

std::optional<Decimal> Parse(const std::string& text) {
  try {
    return Decimal::TryParse(text);
  } catch (const DecimalError& e) {
    FUZZ_CHECK(e.Number() == kErrOverflow);
    FUZZ_CHECK(Decimal::IsNumericText(text));
    return std::nullopt;
  }
}

// The value of a whole decimal below 2^62 in magnitude, else nothing.
std::optional<i128> Whole(const Decimal& d) {
  if (!d.IsInteger() || d.Abs() >= Decimal::Pow2(62)) return std::nullopt;
  return static_cast<i128>(d.ToInt64());
}

void CheckText(const Decimal& d) {
  const std::string s = d.ToString();
  const auto back = Decimal::TryParse(s);
  FUZZ_CHECK(back && *back == d && back->Scale() == d.Scale() && back->ToString() == s);
  for (int k : {0, 3, 9, 28}) {
    const auto fixed = Decimal::TryParse(d.ToFixed(k));
    FUZZ_CHECK(fixed && *fixed == d.Round(k, Decimal::Rounding::HalfEven));
  }
  FUZZ_CHECK(d.Trunc().IsInteger() && d.Trunc().Abs() <= d.Abs());
  FUZZ_CHECK((d <=> d) == 0 && (-d) + d == Decimal(0));
}

// Runs one operation; an overflow or a division by zero is an answer too, the same for both orders of an operation
// that commutes.
template <typename F>
std::optional<Decimal> Try(F f) {
  try {
    return f();
  } catch (const DecimalError& e) {
    FUZZ_CHECK(e.Number() == kErrOverflow || e.Number() == kErrDivisionByZero);
    return std::nullopt;
  }
}

void CheckArithmetic(const Decimal& a, const Decimal& b) {
  const auto sum = Try([&] { return a + b; });
  FUZZ_CHECK(sum == Try([&] { return b + a; }));
  const auto product = Try([&] { return a * b; });
  FUZZ_CHECK(product == Try([&] { return b * a; }));
  FUZZ_CHECK((a <=> b) == (0 <=> (b <=> a)));
  const auto quotient = Try([&] { return a / b; });
  const auto mod = Try([&] { return Decimal::Mod(a, b); });
  const auto intDiv = Try([&] { return Decimal::IntDiv(a, b); });
  if (b.IsZero()) FUZZ_CHECK(!quotient && !mod && !intDiv);
  if (mod) {
    FUZZ_CHECK(mod->Abs() < b.Abs());
    FUZZ_CHECK(mod->IsZero() || mod->IsNegative() == a.IsNegative());
  }
  if (intDiv) FUZZ_CHECK(intDiv->IsInteger());

  const auto x = Whole(a);
  const auto y = Whole(b);
  if (!x || !y) return;
  // Below 2^62 each, sums stay below 2^63; products are compared where they stay below 2^62.
  FUZZ_CHECK(sum && sum->IsInteger() && static_cast<i128>(sum->ToInt64()) == *x + *y);
  const i128 p = *x * *y;
  const i128 limit = static_cast<i128>(1) << 62;
  if (p < limit && p > -limit) FUZZ_CHECK(product && Whole(*product) == p);
  if (*y != 0) {
    FUZZ_CHECK(intDiv && Whole(*intDiv) == *x / *y);
    FUZZ_CHECK(mod && Whole(*mod) == *x % *y);
  }
}

void CheckConversions(const Decimal& d) {
  try {
    const int64_t v = d.ToInt64();
    FUZZ_CHECK((Decimal(v) - d).Abs() <= Decimal::Parse("0.5"));
  } catch (const DecimalError& e) {
    FUZZ_CHECK(e.Number() == kErrOverflow);
  }
  try {
    const uint64_t v = d.ToUInt64();
    FUZZ_CHECK((Decimal(v) - d).Abs() <= Decimal::Parse("0.5"));
  } catch (const DecimalError& e) {
    FUZZ_CHECK(e.Number() == kErrOverflow);
  }
  const double x = d.ToDouble();
  FUZZ_CHECK(std::isfinite(x));
}

void CheckFromDouble(double v) {
  std::optional<Decimal> d;
  try {
    d = Decimal::FromDouble(v);
  } catch (const DecimalError& e) {
    FUZZ_CHECK(e.Number() == kErrOverflow);
    FUZZ_CHECK(!std::isfinite(v) || std::fabs(v) >= 7e28);
    return;
  }
  // A double enters through its 15-digit text.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  double fifteen = 0;
  std::from_chars(buf, res.ptr, fifteen);
  if (std::fabs(v) >= 1e-10) FUZZ_CHECK(std::fabs(d->ToDouble() - fifteen) <= std::fabs(fifteen) * 1e-15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string ta = in.Text(80);
  const std::string tb = in.Text(80);
  const auto a = Parse(ta);
  const auto b = Parse(tb);
  if (a) {
    CheckText(*a);
    CheckConversions(*a);
  }
  if (a && b) CheckArithmetic(*a, *b);
  if (a) {
    const int n = in.IntInRange(-2, 100);
    const auto power = Try([&] { return Decimal::Power(*a, n % 12); });
    if (power && n % 12 == 1) FUZZ_CHECK(*power == *a);
    Try([&] { return Decimal::Pow2(n); });
  }
  CheckFromDouble(in.Double());
  return 0;
}
