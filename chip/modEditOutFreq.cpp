#include "chip/modEditOutFreq.h"

#include <cmath>

#include "chip/ExactRatio.h"
#include "chip/NumberText.h"

namespace {
constexpr int kScanDecimals = 38;
constexpr int kScanPositions = 40;

Decimal DecimalOf(double v) { return Decimal::FromDouble(v); }
}  // namespace

Decimal TwoPow(int N) { return Decimal::Pow2(N); }

Decimal CalcFTW(double Fout, double SysClk, int N) {
  if (!std::isfinite(Fout) || !std::isfinite(SysClk) || SysClk == 0) return Decimal(0);
  const unsigned __int128 scale = static_cast<unsigned __int128>(1) << N;
  if (const auto w = RatioHalfEven(Fout, scale, SysClk)) return Decimal::Parse(Int128Text(*w));
  // Far outside any register's range: the decimal type's own rounding (or its overflow error) decides. A clock too
  // small for the decimal type (it rounds to 0) makes any frequency but 0 a word beyond every range: an overflow,
  // not a division by zero.
  const Decimal clock = DecimalOf(SysClk);
  if (clock == Decimal(0)) {
    if (DecimalOf(Fout) == Decimal(0)) return Decimal(0);
    throw DecimalError(kErrOverflow, "Decimal", "Overflow");
  }
  return (DecimalOf(Fout) / clock * TwoPow(N)).RoundHalfEven(0);
}

long long NearestFTW(double Fout, double SysClk, int N) {
  const long long maxWord = (1LL << N) - 1;
  const Decimal w = CalcFTW(Fout, SysClk, N);
  return w > Decimal(maxWord) ? maxWord : w.ToInt64();
}

Decimal CalcFout(const Decimal& FTW, double SysClk, int N) {
  if (!std::isfinite(SysClk)) SysClk = 0;
  return DecimalOf(SysClk) * FTW / TwoPow(N);
}

Decimal CalcFout(const std::string& FTW, double SysClk, int N) {
  return CalcFout(Decimal::TryParse(FTW).value_or(Decimal(0)), SysClk, N);
}

std::string GetFreqFormatMask(int N, std::optional<double> SysClk) {
  double clk = SysClk.value_or(1.0);
  if (std::isnan(clk)) clk = 0;
  const std::string r = CalcFout(Decimal(1), clk, N).ToString();  // plain text, at most 28 decimals
  // r written with 38 decimals: the first significant character among the first 40 positions
  std::string scan = r;
  const auto dot = scan.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(scan.size() - dot - 1);
  if (dot == std::string::npos) scan += '.';
  scan.append(static_cast<size_t>(std::max(0, kScanDecimals - decimals)), '0');
  int i = kScanPositions + 1;
  for (int k = 0; k < kScanPositions && k < static_cast<int>(scan.size()); ++k) {
    if (scan[k] != '0' && scan[k] != '.') {
      i = k + 1;
      break;
    }
  }
  return "0." + std::string(static_cast<size_t>(i - 1), '0');
}

std::string FormatFreq(double value, int N, std::optional<double> SysClk) {
  return FormatMask(value, GetFreqFormatMask(N, SysClk));
}
