// The DRG window inside the running program (start-up on a simulated board): opened from its View item and the
// toolbar, refreshed by the routing for its registers, the clock and a chip reset. With QD_SCREENSHOT_DIR set it
// also renders the window in each operating mode and the ramp preview to PNG files for a look by eye.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "board/cQD4107EvalBd.h"
#include "drg/frmDRG.h"
#include "drg/frmEditDRGRampRate.h"
#include "drg/frmRampPreview.h"
#include "panels/gui/EntryField.h"
#include "regmap/cRegMap.h"
#include "shell/gui/RefreshRouting.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/ModalDialog.h"

namespace {

class DRGInProgram : public RunningProgram {
 protected:
  frmDRG* Window() { return qobject_cast<frmDRG*>(FindForm("frmDRG")); }
  void SetReg(int a, const std::string& v) { G().gEvalBd->RegMapNew().SetRegValue(a, v); }
};

TEST_F(DRGInProgram, ViewItemAndToolbarOpenOneWindow) {
  EXPECT_EQ(Window(), nullptr);
  QAction* item = Action("mnuDRG");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "DRG \\ Programable Modulus Window");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(Action("tbrDRG")->isEnabled());
  EXPECT_EQ(Action("tbrDRG")->text(), "DRG/PM");
  item->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(item->isChecked());
  QMdiSubWindow* sub = mdiMain::SubWindowOf(win);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(main->MdiArea()->viewport()->rect().intersects(sub->geometry()));
  Action("tbrDRG")->trigger();
  EXPECT_EQ(Window(), win) << "one instance";
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  ASSERT_NE(win->RampPreviewWindow(), nullptr);
  QMdiSubWindow* preview = mdiMain::SubWindowOf(win->RampPreviewWindow());
  ASSERT_NE(preview, nullptr) << "a child window of the main window";
  EXPECT_TRUE(main->MdiArea()->viewport()->rect().contains(preview->geometry().topLeft()));
  EXPECT_LE(preview->geometry().right(), main->MdiArea()->viewport()->width());
  sub->close();
  Flush();
  EXPECT_FALSE(IsFormLoaded("frmDRG"));
  EXPECT_EQ(main->MdiArea()->subWindowList().count(preview), 0) << "the preview goes with its window";
  EXPECT_FALSE(item->isChecked());
}

TEST_F(DRGInProgram, RoutingKeepsItCurrent) {
  Action("tbrDRG")->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  SetReg(6, std::string(32, '0') + "00001010001111010111000010100100");
  RefreshFormsForReg(6);
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "10.000000009");
  SetReg(0, std::string(3, '0') + "1" + std::string(28, '0'));  // modulus mode, e.g. from the Control window
  RefreshFormsForReg(0);
  EXPECT_TRUE(win->sfPMSetup->isVisible());
  SetReg(0, std::string(20, '0') + "1" + std::string(11, '0'));
  RefreshFormsForReg(0);
  G().gEvalBd->SetExternalClkFreq(25);
  RefreshClockDependents();
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "1.0000000009");
  G().gEvalBd->SetExternalClkFreq(250);
  RefreshClockDependents();
  QTest::mouseClick(win->cmdLoad, Qt::LeftButton);
  Action("tbrReset")->trigger();  // the ramp registers survive a chip reset, the others go back to defaults
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "10.000000009");
  EXPECT_FALSE(win->sfPMSetup->isVisible());
}

// Renders the window in each mode and the preview of a frequency and a phase ramp (QD_SCREENSHOT_DIR).
TEST_F(DRGInProgram, Screenshots) {
  const QString dir = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "QD_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  main->resize(1500, 1000);
  main->show();
  Action("tbrDRG")->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  const std::pair<const char*, std::string> modes[] = {{"mode1", std::string(20, '0') + "1" + std::string(11, '0')},
                                                       {"mode0", std::string(32, '0')},
                                                       {"mode3", std::string(15, '0') + "1" + std::string(16, '0')},
                                                       {"mode2", std::string(3, '0') + "1" + std::string(28, '0')}};
  for (const auto& [name, reg0] : modes) {
    SetReg(0, reg0);
    win->RefreshFormVals();
    QTest::qWait(50);
    ASSERT_TRUE(mdiMain::SubWindowOf(win)->grab().save(dir + "/drg_" + name + ".png"));
  }
  SetReg(0, modes[0].second);
  SetReg(6, "0000101000111101011100001010010000000000000000000000000000000000");
  win->RefreshFormVals();
  auto type = [](QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  type(win->txtLSSweepFreq0, "10");
  type(win->txtLSSweepFreq1, "40");
  type(win->txtLSRisingDFW0, "3.3");
  type(win->txtLSFallingDFW1, "7.5");
  type(win->txtLSRisingRR, "2");
  type(win->txtLSFallingRR, "1");
  QTest::mouseClick(win->optBiDir, Qt::LeftButton);
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  frmRampPreview* p = win->RampPreviewWindow();
  ASSERT_NE(p, nullptr);
  mdiMain::SubWindowOf(p)->resize(980, 460);
  QTest::qWait(50);
  ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/preview_frequency.png"));
  SetReg(6, std::string(64, '0'));
  SetReg(7, std::string(64, '0'));
  win->lstLSDest->setCurrentRow(1);
  type(win->txtLSSweepPhase0, "10");
  type(win->txtLSSweepPhase1, "270");
  type(win->txtLSRisingDPW0, "20");
  type(win->txtLSFallingDPW1, "45");
  QTest::mouseClick(win->chkLSNoDwell, Qt::LeftButton, {}, QPoint(8, win->chkLSNoDwell->height() / 2));
  QTest::mouseClick(win->optSweepUp, Qt::LeftButton);
  QTest::qWait(50);
  ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/preview_phase.png"));
  ASSERT_TRUE(main->grab().save(dir + "/main.png"));
  OnModalDialog<frmEditDRGRampRate>([dir](frmEditDRGRampRate& d) {
    d.grab().save(dir + "/ramp_rate_editor.png");
    d.CancelButton->click();
  });
  QTest::mouseDClick(win->txtLSRisingRR, Qt::LeftButton);
}

}  // namespace
