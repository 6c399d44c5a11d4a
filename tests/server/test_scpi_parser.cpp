// The SCPI reading on its own: headers in short and long form with suffixes, the current path of a message,
// parameters of every type with units, and the standard error of each malformed unit.
#include <gtest/gtest.h>

#include "server/ScpiParser.h"
#include "server/ScpiStatus.h"
#include "server/ScpiTree.h"

namespace {

using namespace scpi;

// The header of each unit as matched text ("SOUR:FREQ?"), or the error number.
std::vector<std::string> Headers(const std::string& line) {
  std::vector<std::string> out;
  for (const Unit& u : ParseMessage(line)) {
    if (!u.command) {
      out.push_back(std::to_string(u.error.code));
      continue;
    }
    std::string h;
    for (const HeaderNode& n : u.command->nodes)
      h += (h.empty() ? "" : ":") + n.mnemonic + (n.suffix ? std::to_string(*n.suffix) : "");
    out.push_back(h + (u.command->query ? "?" : ""));
  }
  return out;
}

TEST(ScpiParser, HeadersFollowTheCurrentPathOfTheMessage) {
  const struct {
    const char* line;
    std::vector<std::string> headers;
  } cases[] = {
      {"*IDN?", {"*IDN?"}},
      {"freq 1;Freq?", {"FREQ", "FREQ?"}},
      {":SOUR:FREQ:STAR 1;STOP 2;:OUTP ON", {"SOUR:FREQ:STAR", "SOUR:FREQ:STOP", "OUTP"}},
      {"FREQ:STAR 1;*OPC;STOP 2", {"FREQ:STAR", "*OPC", "FREQ:STOP"}},
      {"SOUR:PROF3:FREQ 1;PHAS 2", {"SOUR:PROF3:FREQ", "SOUR:PROF3:PHAS"}},
      {"REG012?;  ;", {"REG12?"}},
      {"  \t", {}},
      {"FREQ 1;;FREQ 2", {"FREQ", "FREQ"}},
      {"ABCDEFGHIJKLM 1", {"-112"}},
      {"1FREQ", {"-102"}},
      {"FREQ,1", {"-111"}},
      {"FREQ\x80 1;FREQ?", {"-101", "FREQ?"}},
      {"FREQ \"a;b\";PHAS?", {"FREQ", "PHAS?"}},
      {"FREQ:STAR 1;:FOO", {"FREQ:STAR", "FOO"}},
      {"A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:P;Q:R;S",
       {"A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:P", "-113", "A:B:C:D:E:F:G:H:I:J:K:L:M:N:O:S"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Headers(c.line), c.headers) << c.line;
  // Headers each relative to the last stop growing at the deepest header, however many there are.
  std::string chain = "A:B";
  for (int i = 0; i < 5000; ++i) chain += ";B:C";
  for (const Unit& u : ParseMessage(chain))
    if (u.command) EXPECT_LE(u.command->nodes.size(), kMaxHeaderNodes);
}

TEST(ScpiParser, ParametersOfEveryType) {
  const std::vector<Unit> units =
      ParseMessage("X 100 MHZ, -1.5e-3us,.5, +7E+02 ,#hff,#B101,#Q17,max,\"say \"\"hi\"\"\",'it''s'");
  ASSERT_EQ(units.size(), 1u);
  ASSERT_TRUE(units[0].command);
  const std::vector<Param>& p = units[0].command->params;
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0].text, "100");
  EXPECT_EQ(p[0].unit, "MHZ");
  EXPECT_EQ(p[1].text, "-1.5E-3");
  EXPECT_EQ(p[1].unit, "US");
  EXPECT_EQ(p[2].text, ".5");
  EXPECT_EQ(p[3].text, "+7E+2");
  EXPECT_EQ(p[4].whole, 255u);
  EXPECT_EQ(p[5].whole, 5u);
  EXPECT_EQ(p[6].whole, 15u);
  EXPECT_EQ(p[7].kind, ParamKind::Character);
  EXPECT_EQ(p[7].text, "MAX");
  EXPECT_EQ(p[8].kind, ParamKind::String);
  EXPECT_EQ(p[8].text, "say \"hi\"");
  EXPECT_EQ(p[9].text, "it's");
  EXPECT_EQ(DecimalValue(p[0], 6), 1e8);
  EXPECT_EQ(DecimalValue(p[1], -6), -1.5e-9);
  EXPECT_EQ(DecimalValue(p[3]), 700.0);
}

TEST(ScpiParser, MalformedParametersGiveTheirStandardErrors) {
  const struct {
    const char* line;
    int code;
  } cases[] = {
      {"X 1,", kSyntaxError},
      {"X ,1", kSyntaxError},
      {"X 1 2", kInvalidSeparator},
      {"X 1.2.3", kInvalidCharacterInNumber},
      {"X \"open", kInvalidStringData},
      {"X #H", kNumericDataError},
      {"X #HFG", kInvalidCharacterInNumber},
      {"X #H1FFFFFFFFFFFFFFFF", kTooManyDigits},
      {"X #12ab", kBlockDataNotAllowed},
      {"X (1+2)", kExpressionDataNotAllowed},
      {"X 1e123456", kExponentTooLarge},
      {"X 1 MEGAHERTZABCD", kSuffixTooLong},
      {"X 1 HZ2", kInvalidSuffix},
      {"X ABCDEFGHIJKLMN", kCharacterDataTooLong},
      {"X ON?", kInvalidCharacterData},
      {"X @", kSyntaxError},
      {"X .", kInvalidCharacterInNumber},
      {"X 1\x01", kInvalidCharacter},
  };
  for (const auto& c : cases) {
    const std::vector<Unit> units = ParseMessage(c.line);
    ASSERT_EQ(units.size(), 1u) << c.line;
    EXPECT_EQ(units[0].error.code, c.code) << c.line;
  }
  EXPECT_FALSE(DecimalValue(ParseMessage("X 1e400")[0].command->params[0]).has_value());
}

TEST(ScpiTree, ShortAndLongFormsOptionalNodesAndSuffixes) {
  const Pattern freq("[SOURce:]FREQuency[:CW]");
  const Pattern prof("[SOURce:]PROFile#:FREQuency");
  const struct {
    const Pattern& pattern;
    const char* header;
    bool match;
    std::vector<std::optional<int>> suffixes;
  } cases[] = {
      {freq, "FREQ", true, {}},
      {freq, "SOURCE:FREQUENCY:CW", true, {}},
      {freq, "SOUR:FREQ:CW", true, {}},
      {freq, "FRE", false, {}},
      {freq, "FREQU", false, {}},
      {freq, "FREQ2", false, {}},
      {freq, "CW", false, {}},
      {prof, "PROF3:FREQ", true, {3}},
      {prof, "SOUR:PROFILE:FREQ", true, {std::nullopt}},
      {prof, "FREQ", false, {}},
  };
  for (const auto& c : cases) {
    const auto units = ParseMessage(c.header);
    std::vector<std::optional<int>> suffixes;
    EXPECT_EQ(c.pattern.Match(units.at(0).command->nodes, suffixes), c.match) << c.header;
    if (c.match) {
      EXPECT_EQ(suffixes, c.suffixes) << c.header;
    }
  }
}

TEST(ScpiStatus, ErrorsSetTheirEventBitsAndTheQueueOverflows) {
  Status s;
  s.SetEventEnable(Status::kCommandError);
  s.SetServiceEnable(Status::kEventSummary | Status::kMasterSummary);
  EXPECT_EQ(s.StatusByte(), 0);
  s.Push({kUndefinedHeader, {}});
  EXPECT_EQ(s.StatusByte(), Status::kErrorAvailable | Status::kEventSummary | Status::kMasterSummary);
  s.Push({kDataOutOfRange, {}});
  s.Push({kBoardTransferFailed, {}});
  s.Push({kQueryInterrupted, {}});
  EXPECT_EQ(s.ReadEvents(),
            Status::kCommandError | Status::kExecutionError | Status::kDeviceError | Status::kQueryError);
  EXPECT_EQ(s.ReadEvents(), 0);
  EXPECT_EQ(s.Pop().Response(), "-113,\"Undefined header\"");
  s.Clear();
  for (int i = 0; i < 25; ++i) s.Push({kSyntaxError, "x"});
  EXPECT_EQ(s.Count(), Status::kQueueLength);
  for (size_t i = 1; i < Status::kQueueLength; ++i) EXPECT_EQ(s.Pop().code, kSyntaxError);
  EXPECT_EQ(s.Pop().Response(), "-350,\"Queue overflow\"");
  EXPECT_EQ(s.Pop().Response(), "0,\"No error\"");
  EXPECT_EQ((Error{kFileNameError, "say \"no\""}.Response()), "-257,\"File name error;say \"\"no\"\"\"");
}

}  // namespace
