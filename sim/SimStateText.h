#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The text form in which simulated boards keep their state between processes: whitespace-separated tokens, each
// value under its own key so that a file from another version is refused instead of misread. Bit texts and byte
// lists never hold blanks; an empty text is written as "-".

class SimStateWriter {
 public:
  explicit SimStateWriter(std::ostream& out) : out_(out) {}
  void Key(const char* key) { out_ << '\n' << key; }
  void Int(long long v) { out_ << ' ' << v; }
  void Real(double v);  // round-trips exactly
  void Text(const std::string& s) { out_ << ' ' << (s.empty() ? "-" : s); }
  template <typename Bytes>
  void ByteList(const Bytes& bytes) {
    Int(static_cast<long long>(bytes.size()));
    for (const auto b : bytes) Int(b);
  }

 private:
  std::ostream& out_;
};

// Every read checks what it finds; after the first failure Ok() stays false and the values read are not to be used.
class SimStateReader {
 public:
  explicit SimStateReader(std::istream& in) : in_(in) {}
  bool Ok() const { return ok_; }
  // Reads the next token and fails unless it is `key`.
  void Key(const char* key);
  long long Int(long long min, long long max);
  bool Flag() { return Int(0, 1) != 0; }
  double Real();
  std::string Text();  // "-" reads as the empty text
  // A text of "0"/"1" characters (or empty).
  std::string Bits();
  std::vector<uint8_t> ByteList(size_t maxCount);

 private:
  std::string Token();
  std::istream& in_;
  bool ok_ = true;
};
