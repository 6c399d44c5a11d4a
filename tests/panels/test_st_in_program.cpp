// The Single Tone window inside the running program (start-up on a simulated board): opened at start-up beside the
// Control window, its View item checked while it is loaded, reopened by the toolbar, refreshed by the routing, and
// the manual I/O update mode of the main window keeping its LOAD from pulsing.
#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "board/cQD4107EvalBd.h"
#include "panels/frmControl.h"
#include "panels/frmSTControl.h"
#include "regmap/cRegMap.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/RefreshRouting.h"

namespace {

class STInProgram : public RunningProgram {
 protected:
  frmSTControl* Window() { return qobject_cast<frmSTControl*>(FindForm("frmSTControl")); }
};

TEST_F(STInProgram, OpensBesideTheControlWindowWhereThereIsRoomAndFollowsItsViewItem) {
  frmSTControl* win = Window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(Action("mnuSTControl")->isChecked());
  QWidget* control = FindForm("frmControl");
  ASSERT_NE(control, nullptr);
  const QRect ctl = mdiMain::SubWindowOf(control)->geometry();
  const QRect st = mdiMain::SubWindowOf(win)->geometry();
  if (ctl.right() + 8 + st.width() <= main->MdiArea()->viewport()->width()) {
    EXPECT_GT(st.x(), ctl.right());
  } else {  // as far right as the visible area allows
    EXPECT_EQ(st.right(), main->MdiArea()->viewport()->rect().right());
  }

  mdiMain::SubWindowOf(win)->close();
  Flush();
  EXPECT_FALSE(IsFormLoaded("frmSTControl"));
  EXPECT_FALSE(Action("mnuSTControl")->isChecked());

  Action("tbrSTControl")->trigger();
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Action("mnuSTControl")->isChecked());
  EXPECT_EQ(Window()->windowTitle(), "Single Tone Control");
}

TEST_F(STInProgram, TheRoutingRefreshesItForItsRegisters) {
  frmSTControl* win = Window();
  ASSERT_NE(win, nullptr);
  G().gEvalBd->RegMapNew().SetRegValue(3, "01100110011001100110011001100110");
  RefreshFormsForReg(3);
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  G().gEvalBd->RegMapNew().SetRegValue(4, "0010000000000000");
  RefreshAllForms();
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "180.000");
}

TEST_F(STInProgram, ManualIOUpdateModeLoadsWithoutThePulse) {
  frmSTControl* win = Window();
  ASSERT_NE(win, nullptr);
  SimChip& chip = backend_->Board(0)->Chip();
  main->SetIOUpdateMode(false);
  win->txtOutFreqST->setText("100");
  win->txtOutFreqST->Entry().Commit();
  const int updates = chip.IOUpdateCount();
  win->cmdLoad->click();
  EXPECT_EQ(chip.IOUpdateCount(), updates);
  EXPECT_TRUE(chip.IsPending(3));
  Action("tbrIOUD")->trigger();
  EXPECT_EQ(chip.ActiveValue(3), "01100110011001100110011001100110");
}

// The user leaves the Single Tone phase box by clicking into the Control window's External Clock box and types: the
// phase box commits, and the keys go where the user clicked.
TEST_F(STInProgram, LeavingABoxForAnotherWindowKeepsTheFocusThere) {
  frmSTControl* st = Window();
  auto* control = dynamic_cast<frmControl*>(FindForm("frmControl"));
  ASSERT_NE(st, nullptr);
  ASSERT_NE(control, nullptr);
  QApplication::setActiveWindow(main);
  auto click = [](QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  click(st->txtPhaseOffsetST);
  ASSERT_TRUE(st->txtPhaseOffsetST->hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "90");
  click(control->txtExtClock);
  for (const char* key : {"3", "0"}) QTest::keyClicks(QApplication::focusWidget(), key);
  EXPECT_EQ(QApplication::focusWidget(), control->txtExtClock);
  EXPECT_EQ(control->txtExtClock->text(), "30");
  EXPECT_EQ(G().gEvalBd->ExternalClkFreq(), 30.0);
  EXPECT_EQ(st->txtPhaseOffsetST->text(), "90.000") << "the phase box committed on the way out";
}

}  // namespace
