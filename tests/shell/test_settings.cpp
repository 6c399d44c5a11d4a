// The two per-user settings and the INI access object.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include "base/Globals.h"
#include "shell/gui/IniAccess.h"
#include "shell/gui/UserSettings.h"
#include "widgets/gui/velLocaleInfo.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    G().gMyDocumentsPath = "/home/someone/Documents";
  }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  QTemporaryDir dir_;
};

TEST_F(SettingsTest, FreshAccountGetsDocumentsFolderAndDefaultClock) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  LoadUserSettings();
  EXPECT_EQ(G().gLoadSavePath, "/home/someone/Documents");
  EXPECT_EQ(G().gExtClkSetting, "250.000000000");
}

TEST_F(SettingsTest, DecimalCommaLocaleStoresAndReadsBackClockText) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  LoadUserSettings();
  EXPECT_EQ(G().gExtClkSetting, "250,000000000");
  G().gExtClkSetting = FormatLocaleFixed(1234.5, 9);  // no group separator in the stored text
  G().gLoadSavePath = "/data/setups/";
  SaveUserSettings();

  ResetGlobals();
  LoadUserSettings();
  EXPECT_EQ(G().gExtClkSetting, "1234,500000000");
  EXPECT_EQ(G().gLoadSavePath, "/data/setups/");
  double v = 0;
  ASSERT_TRUE(ParseLocaleNumber(G().gExtClkSetting, v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_FALSE(ParseLocaleNumber("12x", v));
  EXPECT_DOUBLE_EQ(v, 1234.5);

  QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Veltrane", "QD4107 Evaluation Software");
  EXPECT_EQ(raw.value("General/IniExtClkValue").toString(), "1234,500000000");
}

TEST(IniAccess, ReadsWritesKeysAndSections) {
  QTemporaryDir dir;
  IniAccess ini;
  ini.SetFileName((dir.path() + "/Settings.ini").toStdString());
  ini.SetAppName("QD4107EvalSoft");
  EXPECT_EQ(ini.GetPPString("Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.GetPPLongInt("Missing", 42), 42);
  ASSERT_TRUE(ini.WritePPString("Count", "17"));
  ASSERT_TRUE(ini.WritePPString("Other", "x", "Elsewhere"));
  EXPECT_EQ(ini.GetPPLongInt("Count", 0), 17);
  EXPECT_EQ(ini.GetPPString("Other", "", "Elsewhere"), "x");
  EXPECT_EQ(ini.GetPPString("Other", "none"), "none");  // other section
  ASSERT_TRUE(ini.WritePPSection("A=1\r\nB=two\r\n"));
  EXPECT_EQ(ini.GetPPSection(), "A=1\r\nB=two");
  EXPECT_EQ(ini.GetPPString("Count", "gone"), "gone");
  ASSERT_TRUE(ini.WritePPString("Long", std::string(300, 'z')));
  EXPECT_EQ(ini.GetPPString("Long", "").size(), 199u);
}

}  // namespace
