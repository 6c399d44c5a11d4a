#include "chip/Modulus.h"

#include "chip/NumberReader.h"
#include "chip/OpError.h"
#include "chip/WordText.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditOutFreq.h"
#include "regmap/ChipRegs.h"
#include "regmap/modNumBase.h"

namespace {
constexpr uint64_t kFieldModulus = uint64_t{1} << kModulusBits;

ModulusRefusal Refusal(ModulusRefusal::Kind kind, char which, const Decimal& v, const char* what,
                       const std::string& range) {
  // A decimal's text is at most 31 characters (29 digits, a point and a sign): the line stays readable as it is.
  return {kind, which, std::string("modulus ") + which + " " + v.ToString() + " " + what + ": " + range};
}
}  // namespace

ModulusWords ModulusWordsFor(const Decimal& M, const Decimal& N) {
  ModulusWords w;
  w.bftw = CalcBFTW(M, N, kModulusBits);
  w.modStep = CalcMODStep(w.bftw, M, N, kModulusBits);
  w.modLimit = N;
  return w;
}

uint32_t ModulusFieldWord(const Decimal& w) {
  return static_cast<uint32_t>(Decimal::Mod(w.Trunc().Abs(), Decimal(kFieldModulus)).ToUInt64());
}

ModulusFields ModulusFieldsOf(const ModulusWords& w) {
  return {ModulusFieldWord(w.bftw), ModulusFieldWord(w.modLimit), ModulusFieldWord(w.modStep)};
}

ModulusFields ModulusFieldsIn(const std::string& reg6, const std::string& reg7) {
  return {static_cast<uint32_t>(FieldOf(reg6, kFieldModulusBase)),
          static_cast<uint32_t>(FieldOf(reg6, kFieldModulusLimit)),
          static_cast<uint32_t>(FieldOf(reg7, kFieldModulusStep))};
}

std::string ModulusFieldHex(uint32_t field) { return WordHex(field, 8); }

ModulusReadBack ReadBackModulus(const ModulusFields& f, double sysClk) {
  const Decimal bftw(f.bftw), limit(f.limit), step(f.step);
  ModulusReadBack r;
  r.M = CalcM_PM(bftw, limit, step, kModulusBits);
  r.N = limit;
  r.foutMHz = f.limit > 0 ? CalcFoPM(bftw, limit, step, sysClk, kModulusBits) : CalcFout(bftw, sysClk, kModulusBits);
  return r;
}

bool ModulusReducible(const Decimal& M, const Decimal& N) { return cbaseGCD(M, N) > Decimal(1); }

std::pair<Decimal, Decimal> ReducedModulus(const Decimal& M, const Decimal& N) {
  const Decimal g = cbaseGCD(M, N);
  return {Decimal::IntDiv(M, g), Decimal::IntDiv(N, g)};
}

ModulusMark ModulusValueFlags::Mark() const {
  if (zero || tooWide || aboveN) return ModulusMark::Bad;
  return notWhole ? ModulusMark::NotWhole : ModulusMark::None;
}

ModulusFlags FlagModulus(const Decimal& M, const Decimal& N) {
  const Decimal limit = Decimal::Pow2(kModulusBits);
  // The window shows the decimal text it was given, so "5.0" is marked as a fraction as it is shown.
  auto value = [&](const Decimal& v) {
    ModulusValueFlags f;
    f.zero = v.IsZero();
    f.tooWide = v > limit;
    f.notWhole = v.ToString().find('.') != std::string::npos;
    return f;
  };
  ModulusFlags flags{value(M), value(N)};
  flags.m.aboveN = M > N;
  return flags;
}

ModulusValueFlags FlagModulusWord(const Decimal& word) {
  ModulusValueFlags f;
  f.tooWide = word > Decimal::Pow2(kModulusBits);
  return f;
}

std::optional<ModulusRefusal> ModulusProblem(const Decimal& M, const Decimal& N) {
  using Kind = ModulusRefusal::Kind;
  const Decimal maxN(kFieldModulus - 1);
  const std::string nRange = "2 to " + maxN.ToString();
  const bool nFits = N.IsInteger() && N >= Decimal(2) && N <= maxN;
  const std::string mRange = "1 to " + (nFits ? N - Decimal(1) : maxN - Decimal(1)).ToString();

  if (!M.IsInteger()) return Refusal(Kind::NotWhole, 'M', M, "is not a whole number", mRange);
  if (!N.IsInteger()) return Refusal(Kind::NotWhole, 'N', N, "is not a whole number", nRange);
  if (M.Sign() <= 0) return Refusal(Kind::NotPositive, 'M', M, "is out of range", mRange);
  if (N.Sign() <= 0) return Refusal(Kind::NotPositive, 'N', N, "is out of range", nRange);
  if (N > maxN) return Refusal(Kind::TooWide, 'N', N, "is out of range", nRange);
  if (!nFits) return Refusal(Kind::MNotBelowN, 'N', N, "is out of range", nRange);
  if (M >= N) return Refusal(Kind::MNotBelowN, 'M', M, "is out of range", mRange + " (below N)");
  return std::nullopt;
}

namespace {

// A value of the pair as a Decimal, or the refusal of a value the decimal type cannot hold exactly: a whole number
// that long is far too wide, a fraction that long is no whole number.
Decimal ModulusValue(std::string_view text, char which, const std::string& range) {
  const std::string name = std::string("modulus ") + which + " ";
  const auto v = ParseExact(text);
  if (!v)
    throw BadValueError(ValueFault::NotANumber,
                        name + "\"" + Shown(std::string(text)) + "\" is not a number: M and N are whole numbers");
  constexpr int64_t kDigits = 28;
  if (v->IsZero() ||
      (static_cast<int64_t>(v->digits.size()) <= kDigits && v->Magnitude() <= kDigits && v->Magnitude() >= -kDigits))
    return Decimal::Parse(v->Text());
  if (v->exponent < 0)
    throw BadValueError(ValueFault::NotWhole, name + Shown(std::string(text)) + " is not a whole number: " + range);
  throw BadValueError(ValueFault::OutOfRange, name + Shown(std::string(text)) + " is out of range: " + range);
}

}  // namespace

std::pair<Decimal, Decimal> ReadModulusPair(std::string_view m, std::string_view n) {
  const std::string maxN = Decimal(kFieldModulus - 1).ToString();
  const Decimal M = ModulusValue(m, 'M', "1 to N - 1");
  const Decimal N = ModulusValue(n, 'N', "2 to " + maxN);
  if (const auto problem = ModulusProblem(M, N))
    throw BadValueError(problem->kind == ModulusRefusal::Kind::NotWhole ? ValueFault::NotWhole : ValueFault::OutOfRange,
                        problem->message);
  return {M, N};
}
