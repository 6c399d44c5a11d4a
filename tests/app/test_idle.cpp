// An idle program draws only what changes: with a board and every window open nothing is redrawn; without a board
// only the blinking connection status in the status bar is.
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <set>

#include "tests/app/StartupFixture.h"

namespace {

// Names every widget that gets a paint event while it lives.
class PaintSpy : public QObject {
 public:
  PaintSpy() { qApp->installEventFilter(this); }
  ~PaintSpy() override { qApp->removeEventFilter(this); }
  QStringList Painted() const { return {painted_.begin(), painted_.end()}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      painted_.insert(watched->objectName().isEmpty() ? watched->metaObject()->className() : watched->objectName());
    return false;
  }

 private:
  std::set<QString> painted_;
};

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void OpenEveryWindow(mdiMain* main) {
  main->show();
  for (const char* name : {"frmControl", "frmSTControl", "frmProfile", "frmDRG", "frmDebug", "frmRegMapVals"})
    main->ShowChildForm(name);
  RunFor(800);  // the opening settles and the start-up window closes itself
}

class IdleProgram : public RunningProgram {};

TEST_F(IdleProgram, WithABoardNothingIsRedrawn) {
  OpenEveryWindow(main);
  PaintSpy spy;
  // Several ticks of every timer: the USB check (300 ms), the LOAD blinks (300 ms), the register viewer (60 ms).
  RunFor(1300);
  EXPECT_TRUE(spy.Painted().isEmpty()) << spy.Painted().join(", ").toStdString();
}

class IdleWithoutBoard : public StartupFixture {};

TEST_F(IdleWithoutBoard, OnlyTheBlinkingStatusIsRedrawn) {
  Boards(0);
  ASSERT_EQ(Start(), StartupResult::Running);
  OpenEveryWindow(mdiMain::Instance());
  PaintSpy spy;
  RunFor(1300);
  // The status, its two pictures taking turns, and behind them their frame, the status bar and the main window's
  // own background in that corner.
  const QStringList allowed = {"lblUSBStatus", "imgUSB", "imgAttention", "fraUSBIcons", "sbStatus", "mdiMain"};
  for (const QString& name : spy.Painted()) EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
  EXPECT_TRUE(spy.Painted().contains("lblUSBStatus"));
}

}  // namespace
