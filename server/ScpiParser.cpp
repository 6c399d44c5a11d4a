#include "server/ScpiParser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scpi {

namespace {

constexpr size_t kMaxDigits = 255;        // mantissa digits of a decimal number
constexpr size_t kMaxExponentDigits = 5;  // a positive one beyond that: no double holds the number
constexpr int kMaxSuffixDigits = 9;       // a header suffix fits an int

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A byte no program message may hold outside a string: controls other than blanks, and 8-bit bytes.
bool Invalid(char c, bool inString) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return !inString;
  return u < 0x20 && c != '\t' && c != '\r';
}

struct UnitError {
  Error error;
};

// Reading position inside one unit; each reader throws UnitError on the first fault.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool AtEnd() const { return i_ >= s_.size(); }
  char Peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++i_;
  }

  Command ReadHeader(const std::vector<HeaderNode>& path, std::vector<HeaderNode>& nextPath) {
    Command c;
    SkipBlanks();
    if (Peek() == '*') {
      ++i_;
      c.common = true;
      std::string name = "*" + ReadMnemonic().mnemonic;
      c.nodes.push_back({name, std::nullopt});
      nextPath = path;
    } else {
      const bool rooted = Peek() == ':';
      if (rooted) ++i_;
      std::vector<HeaderNode> typed{ReadNode()};
      while (Peek() == ':') {
        ++i_;
        typed.push_back(ReadNode());
      }
      if (!rooted) c.nodes = path;
      c.nodes.insert(c.nodes.end(), typed.begin(), typed.end());
      if (c.nodes.size() > kMaxHeaderNodes) Fail(kUndefinedHeader, "a header of more than 16 nodes");
      nextPath.assign(c.nodes.begin(), c.nodes.end() - 1);
    }
    if (Peek() == '?') {
      ++i_;
      c.query = true;
    }
    if (!AtEnd() && !IsBlank(Peek())) Fail(kHeaderSeparatorError);
    return c;
  }

  std::vector<Param> ReadParams() {
    std::vector<Param> params;
    SkipBlanks();
    if (AtEnd()) return params;
    for (;;) {
      SkipBlanks();
      if (AtEnd() || Peek() == ',') Fail(kSyntaxError, "empty parameter");
      params.push_back(ReadParam());
      SkipBlanks();
      if (AtEnd()) return params;
      if (Peek() != ',') Fail(kInvalidSeparator);
      ++i_;
    }
  }

 private:
  [[noreturn]] static void Fail(int code, std::string detail = {}) { throw UnitError{Error{code, std::move(detail)}}; }

  HeaderNode ReadNode() {
    if (!IsAlpha(Peek())) Fail(kSyntaxError, "a header begins with a letter");
    return ReadMnemonic();
  }

  // Letters, digits and "_"; trailing digits are the numeric suffix.
  HeaderNode ReadMnemonic() {
    const size_t start = i_;
    while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '_')) ++i_;
    std::string_view token = s_.substr(start, i_ - start);
    if (token.empty()) Fail(kCommandError, "a header needs a mnemonic");
    if (token.size() > kMaxMnemonic) Fail(kMnemonicTooLong);
    size_t digits = token.size();
    while (digits > 0 && IsDigit(token[digits - 1])) --digits;
    HeaderNode node;
    for (const char c : token.substr(0, digits)) node.mnemonic += Upper(c);
    if (node.mnemonic.empty()) Fail(kSyntaxError, "a header begins with a letter");
    const std::string_view suffix = token.substr(digits);
    if (!suffix.empty()) {
      if (static_cast<int>(suffix.size()) > kMaxSuffixDigits) Fail(kHeaderSuffixOutOfRange);
      int value = 0;
      std::from_chars(suffix.data(), suffix.data() + suffix.size(), value);
      node.suffix = value;
    }
    return node;
  }

  Param ReadParam() {
    const char c = Peek();
    if (c == '"' || c == '\'') return ReadString();
    if (c == '#') return ReadNonDecimal();
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') return ReadDecimal();
    if (IsAlpha(c)) return ReadCharacter();
    if (c == '(') Fail(kExpressionDataNotAllowed);
    Fail(kSyntaxError, "not a parameter");
  }

  Param ReadString() {
    const char quote = Peek();
    ++i_;
    Param p;
    p.kind = ParamKind::String;
    for (;;) {
      if (AtEnd()) Fail(kInvalidStringData, "no closing quote");
      const char c = s_[i_++];
      if (c == quote) {
        if (Peek() != quote) break;
        ++i_;
      }
      p.text += c;
    }
    if (!AtEnd() && !IsBlank(Peek()) && Peek() != ',') Fail(kInvalidStringData);
    return p;
  }

  Param ReadNonDecimal() {
    ++i_;
    const char base = Upper(Peek());
    if (IsDigit(base)) Fail(kBlockDataNotAllowed);
    const int radix = base == 'H' ? 16 : base == 'B' ? 2 : base == 'Q' ? 8 : 0;
    if (radix == 0) Fail(kSyntaxError, "# is followed by H, B or Q");
    ++i_;
    const size_t start = i_;
    while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()))) ++i_;
    const std::string_view digits = s_.substr(start, i_ - start);
    if (digits.empty()) Fail(kNumericDataError, "no digits");
    Param p;
    p.kind = ParamKind::NonDecimal;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), p.whole, radix);
    if (res.ec == std::errc::result_out_of_range) Fail(kTooManyDigits);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) Fail(kInvalidCharacterInNumber);
    if (!AtEnd() && !IsBlank(Peek()) && Peek() != ',') Fail(kInvalidCharacterInNumber);
    return p;
  }

  void ReadDigits(std::string& into, size_t& count) {
    while (IsDigit(Peek())) {
      into += s_[i_++];
      ++count;
    }
  }

  Param ReadDecimal() {
    Param p;
    p.kind = ParamKind::Decimal;
    if (Peek() == '+' || Peek() == '-') p.text += s_[i_++];
    size_t digits = 0;
    ReadDigits(p.text, digits);
    if (Peek() == '.') {
      p.text += s_[i_++];
      ReadDigits(p.text, digits);
    }
    if (digits == 0) Fail(kInvalidCharacterInNumber, "no digits");
    if (digits > kMaxDigits) Fail(kTooManyDigits);
    // An E starts the exponent only when a sign or a digit follows; otherwise it begins a unit (EXA is none).
    if (Upper(Peek()) == 'E' && (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
      p.text += 'E';
      ++i_;
      const bool negative = Peek() == '-';
      if (Peek() == '+' || Peek() == '-') p.text += s_[i_++];
      size_t expDigits = 0;
      std::string exponent;
      ReadDigits(exponent, expDigits);
      const size_t nonZero = exponent.find_first_not_of('0');
      // Only a number that grows beyond every range is refused for its exponent: a zero stays zero and a tiny
      // number is read exactly (a frequency that small is word 0), as the command-line tool reads them.
      const bool zero = p.text.find_first_of("123456789") == std::string::npos;
      if (nonZero != std::string::npos && exponent.size() - nonZero > kMaxExponentDigits && !zero && !negative)
        Fail(kExponentTooLarge);
      p.text += nonZero == std::string::npos ? std::string("0") : exponent.substr(nonZero);
    }
    const size_t afterNumber = i_;
    SkipBlanks();
    if (IsAlpha(Peek())) {
      const size_t start = i_;
      while (IsAlpha(Peek())) ++i_;
      if (i_ - start > kMaxMnemonic) Fail(kSuffixTooLong);
      for (const char c : s_.substr(start, i_ - start)) p.unit += Upper(c);
      if (!AtEnd() && !IsBlank(Peek()) && Peek() != ',') Fail(kInvalidSuffix);
      return p;
    }
    if (!AtEnd() && Peek() != ',' && i_ == afterNumber) Fail(kInvalidCharacterInNumber);
    if (!AtEnd() && Peek() != ',' && !IsBlank(Peek())) Fail(kInvalidSeparator);
    return p;
  }

  Param ReadCharacter() {
    Param p;
    p.kind = ParamKind::Character;
    const size_t start = i_;
    while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '_')) ++i_;
    if (i_ - start > kMaxMnemonic) Fail(kCharacterDataTooLong);
    for (const char c : s_.substr(start, i_ - start)) p.text += Upper(c);
    if (!AtEnd() && !IsBlank(Peek()) && Peek() != ',') Fail(kInvalidCharacterData);
    return p;
  }

  std::string_view s_;
  size_t i_ = 0;
};

// The end of the unit starting at `from`: the next ";" outside a string, or the end of the line.
size_t UnitEnd(std::string_view line, size_t from) {
  char quote = 0;
  for (size_t i = from; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;  // a doubled quote closes and opens again
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return i;
    }
  }
  return line.size();
}

std::optional<Error> InvalidCharacter(std::string_view unit) {
  char quote = 0;
  for (const char c : unit) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
    if (Invalid(c, quote != 0)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
      return Error{kInvalidCharacter, std::string("byte ") + code};
    }
  }
  return std::nullopt;
}

bool Blank(std::string_view s) {
  for (const char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

}  // namespace

std::vector<Unit> ParseMessage(std::string_view line) {
  std::vector<Unit> units;
  std::vector<HeaderNode> path;
  size_t pos = 0;
  while (pos <= line.size()) {
    const size_t end = UnitEnd(line, pos);
    const std::string_view text = line.substr(pos, end - pos);
    pos = end + 1;
    if (Blank(text)) continue;
    Unit unit;
    if (auto bad = InvalidCharacter(text)) {
      unit.error = *bad;
      units.push_back(std::move(unit));
      continue;
    }
    try {
      Reader reader(text);
      std::vector<HeaderNode> nextPath;
      Command c = reader.ReadHeader(path, nextPath);
      path = std::move(nextPath);
      c.params = reader.ReadParams();
      unit.command = std::move(c);
    } catch (const UnitError& e) {
      unit.error = e.error;
    }
    units.push_back(std::move(unit));
  }
  return units;
}

std::optional<double> DecimalValue(const Param& p, int shift) {
  if (p.kind != ParamKind::Decimal) return std::nullopt;
  std::string mantissa = p.text;
  long exponent = 0;
  if (const size_t e = mantissa.find('E'); e != std::string::npos) {
    // Held far beyond the double range, where any exponent means the same: too large, or nothing.
    exponent = std::clamp(std::strtol(mantissa.c_str() + e + 1, nullptr, 10), -100000L, 100000L);
    mantissa.resize(e);
  }
  if (!mantissa.empty() && mantissa[0] == '+') mantissa.erase(0, 1);
  const std::string text = mantissa + "e" + std::to_string(exponent + shift);
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Below the smallest double: zero, as the chip layer's reader makes such a number.
  if (res.ec == std::errc::result_out_of_range && exponent + shift < 0) return mantissa.starts_with('-') ? -0.0 : 0.0;
  if (res.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace scpi
