// The Options dialog: interval validation, OK and Cancel, and the start-up log button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "shell/frmOptions.h"

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    G().gUserDataPath = dir_.path().toStdString();
    G().gPollingInterval = 500;
  }
  QTemporaryDir dir_;
  RecordingNotifier rec_;
  ScopedNotifier scope_{rec_};
};

TEST_F(OptionsTest, IntervalValidation) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c : {Case{"0", true}, Case{"65535", true}, Case{"65536", false}, Case{"", false}, Case{"-1", false},
                        Case{"12a", false}}) {
    frmOptions dlg;
    auto* box = dlg.findChild<QLineEdit*>("txtPollingRate");
    box->setText(c.text);
    EXPECT_EQ(dlg.findChild<QLabel*>("lblErr0")->isVisibleTo(box->parentWidget()), !c.valid) << c.text;
  }
}

TEST_F(OptionsTest, KeystrokesAreDigitsOnly) {
  frmOptions dlg;
  auto* box = dlg.findChild<QLineEdit*>("txtPollingRate");
  box->clear();
  QTest::keyClicks(box, "1-2 +a3.");
  EXPECT_EQ(box->text(), "123");
}

TEST_F(OptionsTest, OkTakesValidIntervalAndCheckBox) {
  frmOptions dlg;
  dlg.findChild<QLineEdit*>("txtPollingRate")->setText("65535");
  dlg.findChild<QCheckBox*>("chkEnableStatusPolling")->setChecked(true);
  dlg.findChild<QPushButton*>("cmdOK")->click();
  EXPECT_EQ(G().gPollingInterval, 65535);
  EXPECT_EQ(G().gStatusPolling, 1);
  EXPECT_TRUE(rec_.boxes.empty());
}

TEST_F(OptionsTest, OkRefusesInvalidIntervalButTakesCheckBox) {
  G().gStatusPolling = 1;
  frmOptions dlg;
  dlg.findChild<QLineEdit*>("txtPollingRate")->setText("65536");
  dlg.findChild<QCheckBox*>("chkEnableStatusPolling")->setChecked(false);
  dlg.findChild<QPushButton*>("cmdOK")->click();
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_EQ(rec_.boxes[0].text, "Invalid Polling Interval!");
  EXPECT_EQ(rec_.boxes[0].title, "Error!");
  EXPECT_EQ(rec_.boxes[0].icon, MsgIcon::Warning);
  EXPECT_EQ(G().gPollingInterval, 500);
  EXPECT_EQ(G().gStatusPolling, 0);
}

TEST_F(OptionsTest, CancelChangesNothing) {
  frmOptions dlg;
  dlg.findChild<QLineEdit*>("txtPollingRate")->setText("7");
  dlg.findChild<QCheckBox*>("chkEnableStatusPolling")->setChecked(true);
  dlg.findChild<QPushButton*>("cmdCancel")->click();
  EXPECT_EQ(G().gPollingInterval, 500);
  EXPECT_EQ(G().gStatusPolling, 0);
}

TEST_F(OptionsTest, StartupLogButtonFollowsTheLogFile) {
  std::string opened;
  auto saved = gOpenTextFile;
  gOpenTextFile = [&](const std::string& path) {
    opened = path;
    return true;
  };
  {
    frmOptions dlg;
    EXPECT_FALSE(dlg.findChild<QPushButton*>("cmdEditStartupLog")->isEnabled());
  }
  QFile log(dir_.filePath("startup.log"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.close();
  frmOptions dlg;
  auto* button = dlg.findChild<QPushButton*>("cmdEditStartupLog");
  ASSERT_TRUE(button->isEnabled());
  button->click();
  EXPECT_EQ(opened, dir_.filePath("startup.log").toStdString());
  EXPECT_TRUE(rec_.boxes.empty());

  // Nothing to open it with: the dialog says where the log is.
  gOpenTextFile = [](const std::string&) { return false; };
  button->click();
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_NE(rec_.boxes[0].text.find(dir_.filePath("startup.log").toStdString()), std::string::npos);
  EXPECT_EQ(rec_.boxes[0].icon, MsgIcon::Information);
  gOpenTextFile = saved;
}

}  // namespace
