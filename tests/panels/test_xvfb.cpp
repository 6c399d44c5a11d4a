// The running program under a real X server: keys typed through the X server into the Single Tone window's frequency
// box and a mouse click on its LOAD change the simulated chip's register 3. Also leaves screenshots of the program,
// the window, the Profile window and both editors (in $QD_SCREENSHOT_DIR, default the working folder) for a look by
// eye.
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "panels/gui/EntryField.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/SimRigTest.h"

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

void ClickOn(QWidget* w) {
  const QPoint p = w->mapToGlobal(w->rect().center());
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

class XvfbProgram : public StartupFixture {
 protected:
  SimChip& Chip() { return backend_->Board(0)->Chip(); }
};

TEST_F(XvfbProgram, TypedFrequencyAndLoadReachTheChip) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  auto* win = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  ASSERT_NE(win, nullptr);
  QWidget* main = win->window();
  main->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow() && win->isVisible(); }));
  WaitFor([] { return Splash() == nullptr; }, 2000);  // it closes itself once the main window is active
  const std::string before = Chip().ActiveValue(3);

  ClickOn(win->txtOutFreqST);
  ASSERT_TRUE(WaitFor([&] { return win->txtOutFreqST->hasFocus(); }));
  Xdotool({"type", "--delay", "20", "100"});
  Xdotool({"key", "Return"});
  ASSERT_TRUE(WaitFor([&] { return win->txtOutFreqST->Tag() == "1717986918"; }))
      << win->txtOutFreqST->text().toStdString();
  EXPECT_EQ(win->txtOutFreqST->text(), "99.999999977");
  EXPECT_TRUE(WaitFor([&] { return win->cmdLoad->hasFocus(); }));
  ASSERT_TRUE(WaitFor([&] { return !win->lblLoadFlash->isHidden(); }, 1000));  // the timer is blinking the frame
  Shoot(main, "mdiMain-pending");
  Shoot(win, "frmSTControl-pending");

  ClickOn(win->cmdLoad);
  ASSERT_TRUE(WaitFor([&] { return Chip().ActiveValue(3) == "01100110011001100110011001100110"; }));
  EXPECT_NE(before, Chip().ActiveValue(3));
  EXPECT_TRUE(WaitFor([&] { return win->lblLoadFlash->isHidden(); }, 1000));
  Shoot(win, "frmSTControl");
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
