// The one setting of the program that the other front ends take over: the external clock the user last had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "chip/OpError.h"
#include "session/StoredSettings.h"

namespace {

TEST(StoredSettings, TheProgramsStoredExternalClock) {
  const std::string path = (std::filesystem::temp_directory_path() / "qd4107-ctl-settings.conf").string();
  struct Case {
    std::string file;
    std::optional<double> mhz;
  };
  const Case cases[] = {
      {"[General]\nIniExtClkValue=25.000000000\nLoadSavePath=/home/u\n", 25.0},
      {"[General]\r\nIniExtClkValue=\"25,500000000\"\r\n", 25.5},  // a decimal-comma locale, quoted by the store
      {"[Other]\nIniExtClkValue=25\n", std::nullopt},
      {"[General]\nIniExtClkValue=abc\n", std::nullopt},
      {"[General]\nIniExtClkValue=0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::ofstream(path) << c.file;
    EXPECT_EQ(StoredExternalClock(path), c.mhz) << c.file;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(StoredExternalClock(path), std::nullopt);
}

// A stored clock outside what the program takes is refused naming it, not used; nothing stored is the default.
TEST(StoredSettings, TheDefaultExternalClock) {
  std::string source;
  EXPECT_EQ(DefaultExternalClockMHz(std::nullopt, &source), 250.0);
  EXPECT_EQ(source, "default");
  EXPECT_EQ(DefaultExternalClockMHz(25.0, &source), 25.0);
  EXPECT_EQ(source, "settings");
  try {
    DefaultExternalClockMHz(1e-40);
    ADD_FAILURE() << "taken";
  } catch (const OpError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::BadValue);
    EXPECT_NE(std::string(e.what()).find("0.000001 to 250 MHz"), std::string::npos) << e.what();
  }
}

}  // namespace
