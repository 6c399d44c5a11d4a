// The comma/quote field syntax of the program's text files: any text splits into records without harm, fields
// the encoders write read back as they were, and every number text the reader takes is written back to itself.

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "regmap/FieldSyntax.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// Any text: records hold no line ends, and reading the text whole equals splitting it line by line.
void CheckRecords(const std::string& text) {
  std::istringstream in(text);
  const auto records = ReadRecords(in);
  for (const auto& r : records) {
    FUZZ_CHECK(!r.empty());
    for (const auto& f : r) FUZZ_CHECK(f.find_first_of("\r\n") == std::string::npos);
  }
  if (text.find_first_of("\r\n") == std::string::npos && text.find_first_not_of(" \t") != std::string::npos) {
    FUZZ_CHECK(records.size() == 1);
    FUZZ_CHECK(records[0] == SplitFields(text));
  }
}

// Fields cut from the input, written as quoted texts, booleans and numbers, read back as they were.
void CheckWrittenFieldsReadBack(FuzzInput& in) {
  std::vector<std::string> encoded;
  std::vector<std::string> expected;
  while (!in.Empty() && encoded.size() < 16) {
    switch (in.Byte() % 3) {
      case 0: {
        const std::string text = in.Text(64);
        if (text.find_first_of("\r\n") != std::string::npos) continue;  // one record is one line
        try {
          encoded.push_back(QuoteField(text));
          expected.push_back(text);
        } catch (const std::invalid_argument&) {
          FUZZ_CHECK(text.find('"') != std::string::npos);
        }
        break;
      }
      case 1: {
        const bool b = in.Bool();
        encoded.push_back(BoolField(b));
        expected.push_back(BoolField(b));
        FUZZ_CHECK(ParseBoolField(BoolField(b)) == b);
        break;
      }
      default: {
        const double d = in.Double();
        const std::string text = NumberField(d);
        const auto back = ParseNumberField(text);
        if (std::isfinite(d)) {
          FUZZ_CHECK(back.has_value());
          FUZZ_CHECK(*back == d && std::signbit(*back) == std::signbit(d));
        } else {
          FUZZ_CHECK(!back.has_value());
        }
        encoded.push_back(text);
        expected.push_back(text);
      }
    }
  }
  if (encoded.empty()) return;
  FUZZ_CHECK(SplitFields(JoinFields(encoded)) == expected);
  std::ostringstream out;
  WriteRecord(out, encoded);
  WriteRecord(out, encoded);
  std::istringstream back(out.str());
  const auto records = ReadRecords(back);
  FUZZ_CHECK(records.size() == 2 && records[0] == expected && records[1] == expected);
}

// A number text the reader takes is written back to a text that reads as the same number.
void CheckNumberText(const std::string& text) {
  const auto d = ParseNumberField(text);
  if (!d) return;
  FUZZ_CHECK(std::isfinite(*d));
  FUZZ_CHECK(ParseNumberField(NumberField(*d)) == *d);
  ParseBoolField(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckRecords(text);
  CheckNumberText(text);
  FuzzInput in(data, size);
  CheckWrittenFieldsReadBack(in);
  return 0;
}
