#include "regmap/FieldSyntax.h"

#include <charconv>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "regmap/Decimal.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads one line; LF, CR LF and a lone CR all end it. False when the stream had nothing left.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  int c = in.get();
  if (c == std::char_traits<char>::eof()) return false;
  while (c != std::char_traits<char>::eof()) {
    if (c == '\n') break;
    if (c == '\r') {
      if (in.peek() == '\n') in.get();
      break;
    }
    line.push_back(static_cast<char>(c));
    c = in.get();
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    size_t comma;
    if (pos < line.size() && line[pos] == '"') {
      size_t close = line.find('"', pos + 1);
      if (close == std::string_view::npos) {
        // An unclosed quote runs to the line end.
        fields.emplace_back(line.substr(pos + 1));
        return fields;
      }
      fields.emplace_back(line.substr(pos + 1, close - pos - 1));
      comma = line.find(',', close + 1);
    } else {
      comma = line.find(',', pos);
      fields.emplace_back(Trim(line.substr(pos, comma == std::string_view::npos ? line.size() - pos : comma - pos)));
    }
    if (comma == std::string_view::npos) return fields;
    pos = comma + 1;
  }
}

std::vector<std::vector<std::string>> ReadRecords(std::istream& in) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> blankTail;  // blank lines seen since the last non-blank one
  std::string line;
  while (ReadLine(in, line)) {
    if (Trim(line).empty()) {
      blankTail.push_back(line);
      continue;
    }
    for (const auto& blank : blankTail) records.push_back(SplitFields(blank));
    blankTail.clear();
    records.push_back(SplitFields(line));
  }
  return records;
}

std::string QuoteField(std::string_view text) {
  if (text.find('"') != std::string_view::npos) throw std::invalid_argument("a quoted field cannot hold a quote");
  std::string s;
  s.reserve(text.size() + 2);
  s += '"';
  s += text;
  s += '"';
  return s;
}

std::string NumberField(double value) {
  // 15 significant digits where they read back to the same double (the common case: 0.1 stays "0.1"), else as
  // many as it takes; 17 always do. A written setting must load back as the value the program held.
  char buf[64];
  std::string s;
  for (int digits = 15; digits <= 17; ++digits) {
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    s.assign(buf, res.ptr);
    double back = 0;
    const auto parsed = std::from_chars(s.data(), s.data() + s.size(), back);
    if (parsed.ec == std::errc() && back == value) break;
  }
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

std::string BoolField(bool value) { return value ? "#TRUE#" : "#FALSE#"; }

std::string JoinFields(const std::vector<std::string>& encodedFields) {
  std::string s;
  for (size_t i = 0; i < encodedFields.size(); ++i) {
    if (i) s += ',';
    s += encodedFields[i];
  }
  return s;
}

void WriteRecord(std::ostream& out, const std::vector<std::string>& encodedFields) {
  out << JoinFields(encodedFields) << "\r\n";
}

std::optional<double> ParseNumberField(std::string_view field) {
  if (!Decimal::IsNumericText(field)) return std::nullopt;  // the one number grammar of the program
  if (field.front() == '+') field.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(field.data(), field.data() + field.size(), v);
  if (res.ec != std::errc() || res.ptr != field.data() + field.size()) return std::nullopt;
  return v;
}

std::optional<bool> ParseBoolField(std::string_view field) {
  auto upper = [](std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return u;
  };
  std::string u = upper(field);
  if (u == "#TRUE#") return true;
  if (u == "#FALSE#") return false;
  return std::nullopt;
}
