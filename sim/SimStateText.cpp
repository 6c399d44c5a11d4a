#include "sim/SimStateText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void SimStateWriter::Real(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  out_ << ' ' << text;
}

std::string SimStateReader::Token() {
  std::string t;
  if (ok_ && !(in_ >> t)) ok_ = false;
  return t;
}

void SimStateReader::Key(const char* key) {
  if (Token() != key) ok_ = false;
}

long long SimStateReader::Int(long long min, long long max) {
  const std::string t = Token();
  long long v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (!ok_ || ec != std::errc() || end != t.data() + t.size() || v < min || v > max) {
    ok_ = false;
    return min;
  }
  return v;
}

double SimStateReader::Real() {
  const std::string t = Token();
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (!ok_ || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) {
    ok_ = false;
    return 0;
  }
  return v;
}

std::string SimStateReader::Text() {
  std::string t = Token();
  return t == "-" ? std::string() : t;
}

std::string SimStateReader::Bits() {
  std::string t = Text();
  if (t.find_first_not_of("01") != std::string::npos) ok_ = false;
  return t;
}

std::vector<uint8_t> SimStateReader::ByteList(size_t maxCount) {
  const auto n = static_cast<size_t>(Int(0, static_cast<long long>(maxCount)));
  std::vector<uint8_t> bytes;
  for (size_t i = 0; ok_ && i < n; ++i) bytes.push_back(static_cast<uint8_t>(Int(0, 255)));
  return bytes;
}
