// `qd4107ctl plan` as a script runs it: the real executable, with a given clock and no board, and with the system
// clock of a (simulated) board; text and JSON, the search, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

using nlohmann::json;

class CtlPlan : public ::testing::Test {
 protected:
  CtlPlan() { env_ = {{"XDG_RUNTIME_DIR", run_.Path()}, {"XDG_CONFIG_HOME", run_.Path()}, {"HOME", run_.Path()}}; }

  ChildResult Ctl(const std::vector<std::string>& args) { return RunChild(QD4107CTL, args, env_); }

  json Json(const std::vector<std::string>& args) {
    const ChildResult r = Ctl(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    try {
      return json::parse(r.out);
    } catch (const std::exception&) {
      ADD_FAILURE() << "not JSON: " << r.out;
      return {};
    }
  }

  TempRuntimeDir run_;
  std::map<std::string, std::string> env_;
};

TEST_F(CtlPlan, AtAGivenClockWithoutABoard) {
  // No boards at all: --sys-clock is enough.
  const ChildResult text = Ctl({"plan", "100", "--sys-clock", "250"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* part : {"tuning word   1717986918 (0x66666666)", "frequency     99.999999976716935634613037109375",
                           "fs-f", "150.000000023", "2         2     50.000000047        49.999999930",
                           // 4f = 1.6·fs and 6f = 2.4·fs fold back onto 0.4·fs: a classic poor choice.
                           "closest       order 4 at 100.000000093 MHz, 0.000000116 MHz from the carrier",
                           "band          1 MHz around the carrier: orders 4, 6, 9, 11, 14 inside"})
    EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;

  const json doc = Json({"plan", "100", "--sys-clock", "250", "--json", "--harmonics", "5", "--zones", "4"});
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["system_clock_source"], "option");
  EXPECT_EQ(doc["ftw"], 1717986918u);
  EXPECT_EQ(doc["harmonics"].size(), 4u);
  ASSERT_EQ(doc["images"].size(), 4u);
  EXPECT_EQ(doc["images"][3]["line"], "2fs-f");
  EXPECT_EQ(doc["images"][3]["frequency_mhz_exact"], "400.000000023283064365386962890625");
  EXPECT_NEAR(doc["images"][0]["level_db"].get<double>(), -2.42, 0.005);  // sinc(0.4)
  EXPECT_EQ(doc["harmonics"][1]["order"], 3);
  EXPECT_EQ(doc["harmonics"][1]["zone"], 3);
  EXPECT_EQ(doc["harmonics"][1]["alias_mhz_exact"], "49.999999930150806903839111328125");
  EXPECT_EQ(doc["closest"]["order"], 4);
  EXPECT_EQ(doc["in_band"], json({4}));
  EXPECT_TRUE(doc["spur_clear"].is_null());
}

TEST_F(CtlPlan, NearAThirdOfTheClockWithTheSearch) {
  const json doc = Json({"plan", "83.3333333", "--sys-clock", "250", "--band", "2", "--clear-within", "1",
                         "--clear-distance", "0.1", "--json"});
  EXPECT_EQ(doc["closest"]["order"], 2);
  EXPECT_LT(doc["closest"]["distance_mhz"].get<double>(), 1e-6);
  EXPECT_EQ(doc["in_band"], json({2, 4, 5, 7, 8, 10, 11, 13, 14}));
  const json& search = doc["spur_clear"];
  EXPECT_EQ(search["wanted_is_clear"], false);
  ASSERT_FALSE(search["nearest"].empty());
  // The nearest clear tone is at least 0.1 MHz / (k ± 1) away, and its own plan has nothing within 0.1 MHz.
  const json& best = search["nearest"][0];
  EXPECT_GT(std::abs(best["offset_mhz"].get<double>()), 0.1 / 16);
  EXPECT_LE(std::abs(best["offset_mhz"].get<double>()), 1.0);
  const json again = Json({"plan", best["frequency_mhz_exact"].get<std::string>(), "--sys-clock", "250", "--json"});
  EXPECT_EQ(again["ftw"], best["ftw"]);
  EXPECT_GE(again["closest"]["distance_mhz"].get<double>(), 0.1);
}

// The plan is the plan of the tone the same text sets: an exact half beyond 15 digits rounds up in both.
TEST_F(CtlPlan, AtTheWordATonesTextMakes) {
  for (const auto& [text, word] :
       {std::pair{"58.20766094257123768329620361328125", 1000000001u},
        std::pair{"58.20766094257123768329620361328124999", 1000000000u}, std::pair{"100 kHz", 1717987u}})
    EXPECT_EQ(Json({"plan", text, "--sys-clock", "250", "--json"})["ftw"], word) << text;
}

TEST_F(CtlPlan, WithTheBoardsClockAndRefusals) {
  // The simulated board after a reset runs with its PLL bypassed: the external clock is the system clock.
  ASSERT_EQ(Ctl({"--sim", "reset"}).exitCode, 0);
  const json doc = Json({"--sim", "--ext-clock", "100", "--json", "plan", "25"});
  EXPECT_EQ(doc["system_clock_source"], "board");
  EXPECT_EQ(doc["system_clock_mhz"], 100.0);
  EXPECT_EQ(doc["ftw"], 1073741824u);
  EXPECT_NEAR(doc["images"][0]["level_db"].get<double>(), -0.912, 0.001);

  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* message;
  } cases[] = {
      {{"plan", "250", "--sys-clock", "250"}, 7, "0 to below the system clock of 250 MHz"},
      {{"plan", "1e", "--sys-clock", "250"}, 7, "frequency \"1e\" is not a number"},
      {{"plan", "10", "--sys-clock", "0"}, 7, "must be above 0"},
      {{"plan", "10", "--sys-clock", "250", "--harmonics", "1"}, 7, "--harmonics"},
      {{"plan", "10", "--sys-clock", "250", "--band", "-2"}, 7, "--band -2 MHz must be 0 or more"},
      {{"plan", "--sys-clock", "250"}, 2, "MHZ"},
  };
  for (const Case& c : cases) {
    const ChildResult r = Ctl(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.args[1] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
