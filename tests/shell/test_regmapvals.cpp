// The register map values window: the list in binary and hex, the map choice, Auto Refresh and Refresh; and a
// register whose width is no whole number of bytes, in this window and in the Debug window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "panels/frmSTControl.h"
#include "shell/frmDebug.h"
#include "shell/frmRegMapVals.h"
#include "shell/gui/FixedPitchFont.h"
#include "tests/common/SimRigTest.h"
#include "widgets/gui/EntryField.h"

namespace {

const std::string k12345678 = "00010010001101000101011001111000";

// The line of register `k` as the window draws it.
QString Line(const frmRegMapVals& w, int k) { return w.Lines().value(k + 2); }

class RegMapValsTest : public SimRigTest {
 protected:
  RegMapValsTest() { win.show(); }
  // Clicks a button where its caption or check mark is (a check box's own area may reach far beyond them).
  static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
  frmRegMapVals win;
};

TEST_F(RegMapValsTest, ListsEveryRegisterInBinaryOrHexBehindItsAddress) {
  EXPECT_EQ(win.windowTitle(), "Register Map (Software Buffer) Values");
  bd->RegMapNew().SetRegValue(0, k12345678);
  Click(win.cmdRefresh);
  ASSERT_EQ(win.Lines().size(), 2 + 17);
  EXPECT_EQ(win.Lines()[0], "");
  EXPECT_EQ(win.Lines()[1], " Reg Addr (Hex):     Binary Value:");
  EXPECT_EQ(Line(win, 0), "      00           00010010 00110100 01010110 01111000");
  EXPECT_EQ(Line(win, 1), "      01           00010101 00100010");
  EXPECT_EQ(Line(win, 16), "      10           00000000 00000000 00000000 00000000 00000000 00000000");

  Click(win.optBase[1]);
  EXPECT_EQ(win.DisplayBase(), 1);
  EXPECT_EQ(win.Lines()[1], " Reg Addr (Hex):     Hexidecimal Value:");
  EXPECT_EQ(Line(win, 0), "      00           12 34 56 78");
  EXPECT_EQ(Line(win, 16), "      10           00 00 00 00 00 00");
  Click(win.optBase[0]);
  EXPECT_EQ(Line(win, 0), "      00           00010010 00110100 01010110 01111000");
}

TEST_F(RegMapValsTest, CurrentValuesListsWhatTheChipWasGiven) {
  bd->RegMapNew().SetRegValue(3, k12345678);
  win.cmbRegMap->setFocus();
  QTest::keyClick(win.cmbRegMap, Qt::Key_Down);
  ASSERT_EQ(win.cmbRegMap->currentText(), "Current Values");
  EXPECT_EQ(Line(win, 3), "      03           00000000 00000000 00000000 00000000");
  QTest::keyClick(win.cmbRegMap, Qt::Key_Up);
  EXPECT_EQ(Line(win, 3), "      03           00010010 00110100 01010110 01111000");
}

TEST_F(RegMapValsTest, AutoRefreshFollowsChangesAndDrawsOnlyWhatChanged) {
  bd->RegMapNew().SetRegValue(3, k12345678);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Line(win, 3).contains("00010010"); }, 1000));
  const int redraws = win.Redraws();
  QTest::qWait(300);  // five ticks with nothing new
  EXPECT_EQ(win.Redraws(), redraws);

  Click(win.chkAutoRefresh);
  ASSERT_FALSE(win.chkAutoRefresh->isChecked());
  bd->RegMapNew().SetRegValue(3, std::string(32, '1'));
  QTest::qWait(200);
  EXPECT_TRUE(Line(win, 3).contains("00010010")) << "no tick draws while Auto Refresh is off";
  Click(win.cmdRefresh);
  EXPECT_TRUE(Line(win, 3).contains("11111111 11111111"));
  EXPECT_EQ(win.Redraws(), redraws + 1);
}

// Pixels of the pending marking's amber in the drawn list.
int AmberPixels(const frmRegMapVals& w) {
  const QImage image = w.findChild<QWidget*>("picRegMapVals")->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 200 && c.green() > 150 && c.green() < 230 && c.blue() < 120;
    }
  return n;
}

// A register edited in a window and not yet loaded is marked in both views, so the user sees what LOAD would send;
// LOAD clears the mark.
TEST_F(RegMapValsTest, MarksTheRegistersLoadWouldSend) {
  frmSTControl tone;
  tone.show();
  QApplication::setActiveWindow(&tone);
  tone.txtOutFreqST->setFocus();
  tone.txtOutFreqST->selectAll();
  QTest::keyClicks(tone.txtOutFreqST, "100");
  QTest::keyClick(tone.txtOutFreqST, Qt::Key_Return);
  Click(win.cmdRefresh);
  for (const char* view : {"New Values", "Current Values"}) {
    win.cmbRegMap->setFocus();
    QTest::keyClick(win.cmbRegMap, view[0] == 'N' ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_EQ(win.cmbRegMap->currentText(), view);
    EXPECT_TRUE(win.IsPending(3)) << view;
    EXPECT_FALSE(win.IsPending(4)) << view;
    EXPECT_GT(AmberPixels(win), 0) << view << ": the marking is drawn";
  }
  QTest::mouseClick(tone.cmdLoad, Qt::LeftButton);
  Click(win.cmdRefresh);
  EXPECT_FALSE(win.IsPending(3));
  EXPECT_EQ(AmberPixels(win), 0) << "nothing pending, nothing marked";
}

// The list's columns stay aligned whatever the desktop calls its fixed font: a proportional one is replaced.
TEST(FixedPitch, AProportionalFixedFontIsReplaced) {
  auto fixed = [](const QFont& f) {
    const QFontMetrics fm(f);
    return fm.horizontalAdvance("iiii") == fm.horizontalAdvance("WWWW");
  };
  QFont proportional("DejaVu Sans", 11);
  ASSERT_FALSE(fixed(proportional)) << "the fixture needs a proportional font";
  const QFont chosen = FixedPitchFont(proportional);
  EXPECT_TRUE(fixed(chosen)) << chosen.family().toStdString();
  EXPECT_EQ(chosen.pointSize(), 11) << "at the size asked for";
  frmRegMapVals win;
  EXPECT_TRUE(fixed(win.findChild<QWidget*>("picRegMapVals")->font()));
}

// A definition file with a 12-bit register at address 1.
class OddWidthTest : public ::testing::Test {
 protected:
  static std::string DefFile(const QTemporaryDir& dir) {
    const QString path = dir.filePath("RMDefFile.txt");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "\"REGISTER MAP DEFINITION FILE\",\"REV\",\"1.0\"\n\"n\",\"a\",\"d\"\n\"CFR1\",00,00000000\n"
        "\"ODD\",01,ABC\n\"EORM\",\"\",\"\"\n");
    return path.toStdString();
  }
  QTemporaryDir dir_;
  RecordingNotifier notes_;
  ScopedNotifier scope_{notes_};
  SimRig rig_{0, DefFile(dir_)};
};

TEST_F(OddWidthTest, ATwelveBitRegisterKeepsItsWidth) {
  frmRegMapVals viewer;
  EXPECT_EQ(Line(viewer, 1), "      01           10101011 1100");
  viewer.optBase[1]->click();
  EXPECT_EQ(Line(viewer, 1), "      01           AB C");

  frmDebug debug;
  debug.show();
  debug.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&debug));
  debug.cmbRegAddr->setCurrentIndex(1);
  EXPECT_EQ(debug.txtByte[0]->text(), "10111100");
  EXPECT_EQ(debug.txtByte[1]->text(), "00001010") << "zeros in front of the top byte";
  EXPECT_FALSE(debug.txtByte[2]->isEnabled());
  debug.txtHexDataByte[1]->setFocus();
  debug.txtHexDataByte[1]->selectAll();
  QTest::keyClicks(debug.txtHexDataByte[1], "7");
  QTest::mouseClick(debug.cmdLoadReg, Qt::LeftButton);
  EXPECT_EQ(rig_.CurReg(1), "011110111100");
  EXPECT_EQ(rig_.NewReg(1), "011110111100");
}

}  // namespace
