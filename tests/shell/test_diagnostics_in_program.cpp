// The Debug and register map values windows inside the running program (start-up on a simulated board): opened from
// their View items, a Debug load reaching the chip and the windows that show the register, a toolbar reset shown by
// both, and the View items cleared when they close.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include "panels/frmSTControl.h"
#include "shell/frmDebug.h"
#include "shell/frmRegMapVals.h"
#include "shell/mdiMain.h"
#include "sim/SimChip.h"
#include "tests/app/StartupFixture.h"
#include "widgets/gui/EntryField.h"

namespace {

// With QD_SCREENSHOT_DIR set, keeps a picture of the window in its frame there for a look by eye.
void Shot(QWidget* form, const char* name) {
  const QString dir = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (!dir.isEmpty()) mdiMain::SubWindowOf(form)->grab().save(dir + "/" + name + ".png");
}

class DiagnosticsInProgram : public RunningProgram {
 protected:
  void SetUp() override {
    RunningProgram::SetUp();
    if (HasFatalFailure()) return;
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
  }
  template <typename Form>
  Form* Open(const char* action, const char* name) {
    EXPECT_TRUE(Action(action)->isEnabled()) << action;
    Action(action)->trigger();
    EXPECT_TRUE(Action(action)->isChecked()) << action;
    return qobject_cast<Form*>(FindForm(name));
  }
};

TEST_F(DiagnosticsInProgram, ViewItemsOpenBothAndADebugLoadReachesChipAndWindows) {
  auto* debug = Open<frmDebug>("mnuDebug", "frmDebug");
  auto* viewer = Open<frmRegMapVals>("mnuRegMapVals", "frmRegMapVals");
  ASSERT_NE(debug, nullptr);
  ASSERT_NE(viewer, nullptr);
  const QRect area = main->MdiArea()->viewport()->rect();
  for (QWidget* w : {static_cast<QWidget*>(debug), static_cast<QWidget*>(viewer)})
    EXPECT_TRUE(area.contains(mdiMain::SubWindowOf(w)->geometry())) << w->objectName().toStdString();
  auto* st = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  ASSERT_NE(st, nullptr);

  mdiMain::SubWindowOf(debug)->raise();
  main->MdiArea()->setActiveSubWindow(mdiMain::SubWindowOf(debug));
  debug->cmbRegAddr->setCurrentIndex(3);
  for (int i = 0; i < 4; ++i) {
    QTest::mouseClick(debug->txtHexDataByte[i], Qt::LeftButton);
    debug->txtHexDataByte[i]->selectAll();
    QTest::keyClicks(debug->txtHexDataByte[i], "66");
  }
  QTest::mouseClick(debug->cmdLoadReg, Qt::LeftButton);
  SimChip& chip = backend_->Board(0)->Chip();
  EXPECT_EQ(chip.ActiveValue(3), "01100110011001100110011001100110");
  EXPECT_EQ(st->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(viewer->Lines().value(2 + 3), "      03           01100110 01100110 01100110 01100110");
  QTest::mouseClick(debug->txtByte[0], Qt::LeftButton);
  debug->txtByte[0]->selectAll();
  QTest::keyClicks(debug->txtByte[0], "1");
  Shot(debug, "frmDebug");
  Shot(viewer, "frmRegMapVals");

  Action("tbrReset")->trigger();
  EXPECT_EQ(chip.ActiveValue(3), std::string(32, '0'));
  EXPECT_EQ(debug->txtHexDataByte[3]->text(), "00") << "written bytes follow the reset map";
  EXPECT_EQ(debug->txtByte[0]->text(), "1") << "an edit in progress stays";
  EXPECT_EQ(debug->txtByte[0]->palette().color(QPalette::Text), debug->lNewDataColor);
  EXPECT_EQ(viewer->Lines().value(2 + 3), "      03           00000000 00000000 00000000 00000000");
  EXPECT_EQ(st->txtOutFreqST->text(), "0.000000000");

  mdiMain::SubWindowOf(debug)->close();
  mdiMain::SubWindowOf(viewer)->close();
  Flush();
  EXPECT_FALSE(Action("mnuDebug")->isChecked());
  EXPECT_FALSE(Action("mnuRegMapVals")->isChecked());
  EXPECT_FALSE(IsFormLoaded("frmDebug"));
}

}  // namespace
