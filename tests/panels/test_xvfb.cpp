// The running program under a real X server: keys and mouse clicks sent through the X server edit the Single Tone
// window, save a set-up, LOAD and READ, and the simulated chip holds the edits. Also leaves screenshots of every
// window (in $QD_SCREENSHOT_DIR, default the working folder) for a look by eye; run it with QT_SCALE_FACTOR=2 to see
// the program on a small screen.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "base/gui/FormRegistry.h"
#include "drg/frmDRG.h"
#include "panels/frmControl.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "shell/frmBusy.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/DarkPalette.h"
#include "tests/common/MdiReach.h"
#include "tests/common/SimRigTest.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void Xdotool(const QStringList& args) {
  ASSERT_EQ(QProcess::execute("xdotool", args), 0) << args.join(' ').toStdString();
}

// Clicks on `w` through the X server, after scrolling the main area to it when it lies in a child window.
void ClickOn(QWidget* w) {
  if (mdiMain* main = mdiMain::Instance(); main && main->isAncestorOf(w)) ScrollIntoView(main->MdiArea(), w);
  // The X server counts device pixels; Qt's coordinates are scaled (QT_SCALE_FACTOR).
  const QPoint p = w->mapToGlobal(w->rect().center()) * w->devicePixelRatioF();
  Xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
  Xdotool({"click", "1"});
}

QString ShotPath(const QString& name) {
  const QString dir =
      qEnvironmentVariableIsEmpty("QD_SCREENSHOT_DIR") ? "." : qEnvironmentVariable("QD_SCREENSHOT_DIR");
  return dir + "/" + name + ".png";
}

void Shoot(QWidget* w, const QString& name) {
  WaitFor([w] { return w->isVisible(); });
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(ShotPath(name))) << name.toStdString();
}

// The windows start-up opens, then those of the other View items, each placed as it opens.
void OpenEveryWindow(mdiMain* main) {
  for (const char* item : {"mnuProfile", "mnuDRG", "mnuDebug", "mnuRegMapVals"}) {
    QAction* action = main->findChild<QAction*>(item);
    if (action && action->isEnabled()) action->trigger();
    QApplication::processEvents();
  }
}

class XvfbProgram : public StartupFixture {
 protected:
  SimChip& Chip() { return backend_->Board(0)->Chip(); }
};

// A user's first minutes, through the X server: type a frequency and a phase, save the set-up with the board
// attached, then LOAD and READ. The save must not undo the edits: they stay shown and pending, LOAD puts them into
// the chip and READ shows them back from it.
TEST_F(XvfbProgram, EditSaveLoadReadLeavesTheEditsInTheChip) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  auto* win = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  ASSERT_NE(win, nullptr);
  QWidget* main = win->window();
  main->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow() && win->isVisible(); }));
  WaitFor([] { return Splash() == nullptr; }, 2000);  // it closes itself once the main window is active
  const std::string ftw = "01100110011001100110011001100110";
  const std::string before = Chip().ActiveValue(3);
  ASSERT_NE(before, ftw);

  ClickOn(win->txtOutFreqST);
  ASSERT_TRUE(WaitFor([&] { return win->txtOutFreqST->hasFocus(); }));
  Xdotool({"type", "--delay", "20", "100"});
  Xdotool({"key", "Return"});
  ASSERT_TRUE(WaitFor([&] { return win->txtOutFreqST->Tag() == "1717986918"; }))
      << win->txtOutFreqST->text().toStdString();
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_TRUE(WaitFor([&] { return win->cmdLoad->hasFocus(); }));
  ClickOn(win->txtPhaseOffsetST);
  ASSERT_TRUE(WaitFor([&] { return win->txtPhaseOffsetST->hasFocus(); }));
  Xdotool({"type", "--delay", "20", "90"});
  Xdotool({"key", "Tab"});  // leaving the box commits it
  ASSERT_TRUE(WaitFor([&] { return win->txtPhaseOffsetST->text() == "90.000"; }));
  ASSERT_TRUE(WaitFor([&] { return !win->lblLoadFlash->isHidden(); }, 1000));  // the timer is blinking the frame
  Shoot(main, "mdiMain-pending");
  Shoot(win, "frmSTControl-pending");

  // File > Save Setup... from the keyboard; the recording notifier answers the file dialog.
  QTemporaryDir dir;
  const QString file = dir.filePath("first.stp");
  rec_.fileAnswers.push_back(file.toStdString());
  Xdotool({"key", "--clearmodifiers", "alt+f"});
  WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
  Xdotool({"key", "s"});
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(file); }));
  WaitFor([] { return false; }, 700);  // two flash ticks
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "90.000");
  EXPECT_TRUE(win->HasPendingEdits()) << "the save kept the edits pending";
  EXPECT_EQ(Chip().ActiveValue(3), before) << "and the chip untouched";

  ClickOn(win->cmdLoad);
  ASSERT_TRUE(WaitFor([&] { return Chip().ActiveValue(3) == ftw; }));
  EXPECT_EQ(Chip().ActiveValue(4).substr(2), "01000000000000");
  EXPECT_TRUE(WaitFor([&] { return win->lblLoadFlash->isHidden(); }, 1000));
  ClickOn(win->cmdRead);
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_EQ(win->txtPhaseOffsetST->text(), "90.000");
  EXPECT_EQ(Chip().ActiveValue(3), ftw);
  EXPECT_FALSE(win->HasPendingEdits());
  Shoot(win, "frmSTControl");
}

// Every window of the program on this screen (run with QT_SCALE_FACTOR=2 for a small one): each opens inside the
// visible area, and every LOAD and READ can be brought into view. Leaves a screenshot of each.
TEST_F(XvfbProgram, EveryWindowOpensWithinReach) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  if (Splash()) Shoot(Splash(), "frmSplash");
  mdiMain* main = mdiMain::Instance();
  main->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
  const QRect screen = main->screen()->availableGeometry();
  QMdiArea* area = main->MdiArea();
  Shoot(main, "mdiMain");
  OpenEveryWindow(main);
  for (const std::string& name : LoadedFormNames()) {
    QWidget* win = FindForm(name);
    QMdiSubWindow* sub = win ? mdiMain::SubWindowOf(win) : nullptr;
    if (!sub) continue;
    EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry().topLeft())) << name;
    for (QPushButton* button : win->findChildren<QPushButton*>()) {  // LOAD and READ among them
      if (button->isVisibleTo(win)) {
        EXPECT_TRUE(ReachableInArea(area, button)) << name << " " << button->text().toStdString();
      }
    }
    Shoot(win, QString::fromStdString(name));
  }
  Shoot(main, "mdiMain-all");
  for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) bar->setValue(bar->maximum());
  Shoot(main, "mdiMain-scrolled");
  for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) bar->setValue(0);

  // The dialogs, each shot while it is open and then cancelled.
  auto check = [&](const char* shot, const char* cancel) {
    OnModal([&, shot, cancel](QWidget* dialog) {
      Shoot(dialog, shot);
      EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << shot;
      if (auto* b = dialog->findChild<QPushButton*>(cancel)) b->click();
      if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
    });
  };
  check("frmUSBSelect", "cmdCancel");
  main->findChild<QAction*>("mnuSelectEvalBoard")->trigger();
  check("frmOptions", "cmdCancel");
  main->findChild<QAction*>("mnuOptions")->trigger();
  check("frmAbout", "");
  main->findChild<QAction*>("mnuAbout")->trigger();
  auto* st = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  check("frmEditOutFreq-program", "CancelButton");
  emit st->txtOutFreqST->DoubleClicked();
  check("frmEditPhaseOffset1-program", "CancelButton");
  emit st->txtPhaseOffsetST->DoubleClicked();
  ShowBusyWindow("Saving Setup");
  Shoot(BusyWindow(), "frmBusy");
  EXPECT_TRUE(screen.contains(BusyWindow()->frameGeometry()));
  CloseBusyWindow();
}

// The program in a dark desktop palette (Fusion), every window open and the colours the windows set themselves
// showing: a current out of range, the programmable modulus with a reducible ratio, pending edits (the LOAD frame),
// then M above N and both beyond 32 bits, and the active profile in direct switch mode. Shots for a look by eye; the
// contrast itself is measured in tests/app/test_palette.cpp.
TEST_F(XvfbProgram, EveryWindowInADarkPalette) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
  ScopedAppPalette dark(DarkPalette());
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  main->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
  OpenEveryWindow(main);
  auto* control = qobject_cast<frmControl*>(FindForm("frmControl"));
  auto* drg = qobject_cast<frmDRG*>(FindForm("frmDRG"));
  ASSERT_TRUE(control && drg);
  QTest::mouseClick(drg->cmdRampPreview, Qt::LeftButton);
  ASSERT_NE(drg->RampPreviewWindow(), nullptr);
  Shoot(drg->RampPreviewWindow(), "frmRampPreview-dark");
  TypeEnter(control->txtDACOutCurrent, "0");
  QTest::mouseClick(control->chkEnProgModulus, Qt::LeftButton);
  TypeEnter(drg->txtMDivVal, "2");
  TypeEnter(drg->txtNDivVal, "6");
  ASSERT_TRUE(WaitFor([&] { return !drg->lblLoadFlash->isHidden(); }, 1000));
  // The modulus group, shown for the first time while the window is open, settles its size after polishing: the
  // frame must follow, with every field and button inside it.
  QApplication::processEvents();
  QMdiSubWindow* drgFrame = mdiMain::SubWindowOf(drg);
  for (QWidget* w : drg->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(drg) || !(qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w))) continue;
    EXPECT_TRUE(drgFrame->contentsRect().contains(QRect(w->mapTo(drgFrame, QPoint(0, 0)), w->size())))
        << w->objectName().toStdString();
  }
  for (const std::string& name : LoadedFormNames())
    if (QWidget* win = FindForm(name); win && mdiMain::SubWindowOf(win))
      Shoot(win, QString::fromStdString(name) + "-dark");
  Shoot(main, "mdiMain-all-dark");

  TypeEnter(drg->txtMDivVal, "4294967298");
  TypeEnter(drg->txtNDivVal, "4294967297");
  Shoot(drg, "frmDRG-flags-dark");
  QTest::mouseClick(control->findChild<QCheckBox*>("chkDirectSwitchModeActive"), Qt::LeftButton);
  Shoot(FindForm("frmProfile"), "frmProfile-dark");
  ShowBusyWindow("Saving Setup");
  Shoot(BusyWindow(), "frmBusy-dark");
  CloseBusyWindow();
}

// The status line with a board this user may not open, in the light and in a dark palette.
TEST_F(XvfbProgram, StatusLineWithoutRights) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
  BoardWithoutRights backend;
  options_.backend = &backend;
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  for (const char* shot : {"mdiMain-status-noaccess", "mdiMain-status-noaccess-dark"}) {
    ScopedAppPalette palette(QString(shot).endsWith("dark") ? DarkPalette() : LightPalette());
    main->tmrUSBCheck_Timer();
    if (main->findChild<QLabel*>("imgAttention")->isVisible()) main->tmrUSBCheck_Timer();  // the text's phase
    Shoot(main->statusBar(), shot);
  }
}

class XvfbTest : public SimRigTest {};

TEST_F(XvfbTest, GrayedWindowScreenshot) {
  frmSTControl win;
  win.show();
  bd->RegMapNew().SetRegValue(0, std::string(15, '0') + "1" + std::string(16, '0'));  // direct switch mode
  win.RefreshFormVals();
  Shoot(&win, "frmSTControl-gray");
}

// The Profile window in direct switch mode (the active profile marked in colour) and outside it (grayed).
TEST_F(XvfbTest, ProfileScreenshots) {
  frmProfile win;
  win.show();
  for (int k = 0; k < frmProfile::kProfiles; ++k)
    bd->RegMapNew().SetRegValue(9 + k, "00" + std::string(14, k % 2 ? '1' : '0') + std::string(32, '1'));
  bd->SetActiveProfile(2);
  bd->RegMapNew().SetRegValue(0, std::string(15, '0') + "1" + std::string(16, '0'));
  win.RefreshFormVals();
  Shoot(&win, "frmProfile");
  bd->RegMapNew().SetRegValue(0, std::string(32, '0'));
  win.RefreshFormVals();
  Shoot(&win, "frmProfile-gray");
}

TEST_F(XvfbTest, EditorScreenshots) {
  ValueBox freq;
  freq.SetTag("1717986918");
  freq.setText("99.999999977");
  frmEditOutFreq f(freq, "Edit output frequency", 250, 32);
  f.show();
  Shoot(&f, "frmEditOutFreq");
  frmEditOutFreq f48(freq, "Edit Sweep Frequency 0", 250, 48);
  f48.show();
  Shoot(&f48, "frmEditOutFreq-48");

  ValueBox phase;
  phase.SetTag("8192");
  phase.setText("180.000");
  frmEditPhaseOffset1 p(phase);
  p.show();
  Shoot(&p, "frmEditPhaseOffset1");
}

}  // namespace
