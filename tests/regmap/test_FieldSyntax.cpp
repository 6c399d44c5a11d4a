#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "regmap/FieldSyntax.h"

using Fields = std::vector<std::string>;

TEST(FieldSyntax, SplitFields) {
  struct Case {
    const char* line;
    Fields fields;
  } cases[] = {
      {"", {""}},
      {"a,b,c", {"a", "b", "c"}},
      {"  a b ,\tc\t,", {"a b", "c", ""}},
      {"\"x, y\",\"\",z", {"x, y", "", "z"}},
      {"  \"  kept  \"  ,1", {"  kept  ", "1"}},
      {"\"quoted\"ignored,next", {"quoted", "next"}},
      {"\"unclosed, runs on", {"unclosed, runs on"}},
      {",,", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitFields(c.line), c.fields) << c.line;
}

TEST(FieldSyntax, ReadRecordsHandlesLineEndsAndTrailingBlankLines) {
  std::istringstream in("\"a\",1\r\n\r\nb\nc\rd\r\n\r\n  \n");
  const std::vector<Fields> expected = {{"a", "1"}, {""}, {"b"}, {"c"}, {"d"}};
  EXPECT_EQ(ReadRecords(in), expected);
}

TEST(FieldSyntax, WrittenRecordsReadBack) {
  std::ostringstream out;
  WriteRecord(out, {QuoteField("QD4107 Setup File")});
  WriteRecord(out, {QuoteField("External Clock:"), NumberField(250)});
  WriteRecord(out, {QuoteField("Auto Update:"), BoolField(false)});
  WriteRecord(out, {QuoteField(""), QuoteField("a,b"), NumberField(-0.5)});
  EXPECT_EQ(out.str(),
            "\"QD4107 Setup File\"\r\n\"External Clock:\",250\r\n\"Auto Update:\",#FALSE#\r\n\"\",\"a,b\",-0.5\r\n");

  std::istringstream in(out.str());
  const auto records = ReadRecords(in);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(ParseNumberField(records[1][1]), 250.0);
  EXPECT_EQ(ParseBoolField(records[2][1]), false);
  EXPECT_EQ(records[3], (Fields{"", "a,b", "-0.5"}));

  EXPECT_THROW(QuoteField("say \"hi\""), std::invalid_argument);
}

TEST(FieldSyntax, NumbersUseAPointAndReadBackExactly) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{250, "250"},    {0.1, "0.1"},        {-3.25, "-3.25"},
               {1e-5, "1E-05"}, {1.5e20, "1.5E+20"}, {123456789.123456, "123456789.123456"},
               {0, "0"},        {4620, "4620"}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberField(c.value), c.text);
    EXPECT_EQ(ParseNumberField(c.text), c.value) << c.text;
  }
}

TEST(FieldSyntax, ParseFields) {
  struct Num {
    const char* text;
    std::optional<double> value;
  } nums[] = {{".5", 0.5},    {"-.5", -0.5}, {"+2", 2.0},  {"5.", 5.0},   {"1e3", 1000.0},
              {"2E-2", 0.02}, {"", {}},      {"abc", {}},  {"1,5", {}},   {"inf", {}},
              {"nan", {}},    {"1e", {}},    {"0x10", {}}, {"1e999", {}}, {".", {}}};
  for (const auto& n : nums) EXPECT_EQ(ParseNumberField(n.text), n.value) << n.text;

  EXPECT_EQ(ParseBoolField("#TRUE#"), true);
  EXPECT_EQ(ParseBoolField("#true#"), true);
  EXPECT_EQ(ParseBoolField("#FALSE#"), false);
  EXPECT_EQ(ParseBoolField("TRUE"), std::nullopt);
}
