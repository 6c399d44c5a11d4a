// Copies of the program on the simulated boards they share (-SIMBOARD): a second copy claims the second board, and
// its selection dialog names the first copy as the owner of the first one; the simulated reference clock follows the
// switch. Leaves a screenshot of that dialog (in $QD_SCREENSHOT_DIR, default the working folder) for a look by eye.
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "StartupFixture.h"
#include "board/cQD4107EvalBd.h"
#include "sim/SharedSimUsbBackend.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/SimRig.h"
#include "tests/common/TempRuntimeDir.h"
#include "usb/clsEZUSB.h"
#include "usb/gui/InstanceIdentity.h"

namespace {

class SharedBoards : public StartupFixture {
 protected:
  // The shared boards as the state file holds them now.
  std::unique_ptr<SharedSimUsbBackend> Look() {
    SimBoardOptions o;
    o.count = 0;
    std::string error;
    auto b = SharedSimUsbBackend::Attach(o, DefFilePath(), run_.StatePath(), error);
    EXPECT_NE(b, nullptr) << error;
    return b;
  }
  uint32_t Owner(int slot) {
    auto b = Look();
    return b ? b->Local().HostID(slot) : 0;
  }

  TempRuntimeDir run_;  // before the program starts: the copies meet there
};

TEST_F(SharedBoards, TheSecondCopyTakesTheSecondBoardAndSeesTheFirstCopyAsOwner) {
  std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "offscreen"},
                                            {"HOME", home_.path().toStdString()},
                                            {"XDG_CONFIG_HOME", home_.filePath("first-config").toStdString()},
                                            {"XDG_DATA_HOME", home_.filePath("first-data").toStdString()}};
  ChildProcess first(QD4107EV, {"-SIMBOARD=2"}, env);
  uint32_t firstId = 0;
  for (int i = 0; i < 600 && firstId == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    firstId = Owner(0);
  }
  ASSERT_NE(firstId, 0u) << "the first copy did not claim a board";
  EXPECT_TRUE(RequestFlash(firstId)) << "no running copy answers to the first board's owner";

  options_.args = {"-SIMBOARD=2"};
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_EQ(G().gEZUSB->DriverName(), "Ezssp-1");
  EXPECT_EQ(Owner(1), InstanceID());
  EXPECT_EQ(Owner(0), firstId);
  EXPECT_TRUE(rec_.boxes.empty());

  std::vector<std::string> owners;
  OnModal([&owners](QWidget* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>("lvuUSBDevices");
    for (int i = 0; i < list->topLevelItemCount(); ++i) owners.push_back(list->topLevelItem(i)->text(2).toStdString());
    const QString dir =
        qEnvironmentVariableIsEmpty("QD_SCREENSHOT_DIR") ? "." : qEnvironmentVariable("QD_SCREENSHOT_DIR");
    EXPECT_TRUE(dialog->grab().save(dir + "/frmUSBSelect-two-copies.png"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
  });
  FindForm("mdiMain")->findChild<QAction*>("mnuSelectEvalBoard")->trigger();
  EXPECT_EQ(owners, (std::vector<std::string>{std::to_string(firstId) + " (QD4107Ev)", "Using"}));

  ExitApplication();
  EXPECT_EQ(Owner(1), 0u);       // this copy let go of its board on the way out
  EXPECT_EQ(Owner(0), firstId);  // the other copy keeps its own
  first.Signal(SIGKILL);
}

TEST_F(SharedBoards, TheSwitchFitsTheReferenceClockAndSaysWhatItCannotRead) {
  options_.args = {"-simboard=1,refclk=25"};
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_EQ(Look()->Local().Board(0)->Chip().ExternalClkFreq(), 25.0);
  cQD4107EvalBd& bd = *G().gEvalBd;
  bd.SetExternalClkFreq(25);
  ASSERT_TRUE(bd.SerialLoad(1, "0001010000000010"));  // PLL on, x10: 250 MHz
  bd.PulseIOUpdate();
  EXPECT_EQ(bd.GetPLLLockStatus(), 1);
  ExitApplication();

  options_.args = {"-SIMBOARD=2,REFCLK=fast"};
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_NE(LogText().toStdString().find("Simulated boards: the simulated reference clock must be a number"),
            std::string::npos)
      << LogText().toStdString();
  EXPECT_EQ(Look()->Local().Board(0)->Chip().ExternalClkFreq(), 25.0);  // unreadable: the fitted one stays
  EXPECT_TRUE(G().gUSBConnected);
}

// Without a usable run-time folder the shared boards live in a private folder in the temp folder: the start-up log
// says which, and why.
TEST_F(SharedBoards, TheFallbackRunTimeFolderIsInTheStartUpLog) {
  const QByteArray tmp = home_.filePath("tmp").toUtf8();
  ASSERT_TRUE(QDir().mkpath(tmp));
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("XDG_RUNTIME_DIR", home_.filePath("missing").toUtf8());
  qputenv("TMPDIR", tmp);
  options_.args = {"-SIMBOARD"};
  const StartupResult started = Start();
  qputenv("XDG_RUNTIME_DIR", run_.Path().c_str());
  oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);
  ASSERT_EQ(started, StartupResult::Running);
  const std::string log = LogText().toStdString();
  EXPECT_NE(log.find("XDG_RUNTIME_DIR=" + home_.filePath("missing").toStdString() + " cannot be used"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("using " + tmp.toStdString() + "/qd4107-" + std::to_string(::getuid()) + " instead"),
            std::string::npos)
      << log;
}

// A copy whose board another instance takes (as qd4107ctl --force does) notices it within about a second: the
// status line and the start-up log name the taker, LOAD and READ say so instead of writing, and on the way out the
// board stays the taker's.
TEST_F(SharedBoards, ACopyNoticesThatItsBoardWasTakenAndWritesToItNoMore) {
  options_.args = {"-SIMBOARD"};
  ASSERT_EQ(Start(), StartupResult::Running);
  ASSERT_EQ(Owner(0), InstanceID());
  constexpr uint32_t kTaker = 4242;
  ASSERT_TRUE(Look()->Modify([](SimUsbBackend& boards) { boards.SetHostID(0, kTaker); }));
  auto* status = FindForm("mdiMain")->findChild<QLabel*>("lblUSBStatus");
  QElapsedTimer noticed;
  noticed.start();
  while (status->text() != "Taken by instance 4242" && noticed.elapsed() < 5000) QTest::qWait(20);
  EXPECT_EQ(status->text().toStdString(), "Taken by instance 4242");
  EXPECT_LT(noticed.elapsed(), 1500);
  EXPECT_NE(LogText().toStdString().find("Ezssp-0 (simulated) was taken by instance 4242"), std::string::npos)
      << LogText().toStdString();

  const auto chip = [this] { return Look()->Local().Board(0)->Chip().BufferedValue(3); };
  const std::string before = chip();
  QWidget* tone = FindForm("frmSTControl");
  ASSERT_NE(tone, nullptr);
  for (const char* button : {"cmdLoad", "cmdRead"}) {
    rec_.boxes.clear();
    QTest::mouseClick(tone->findChild<QPushButton*>(button), Qt::LeftButton);
    ASSERT_EQ(rec_.boxes.size(), 1u) << button;
    EXPECT_NE(rec_.boxes[0].text.find("taken over by instance 4242"), std::string::npos) << rec_.boxes[0].text;
  }
  EXPECT_EQ(chip(), before);
  ExitApplication();
  EXPECT_EQ(Owner(0), kTaker);
}

// The board of a copy that was killed outright is claimed at start-up as a free one, and the selection dialog shows
// such an owner as not running.
TEST_F(SharedBoards, ABoardWhoseOwnerWasKilledIsFreeAndShownAsNotRunning) {
  std::map<std::string, std::string> env = {{"QT_QPA_PLATFORM", "offscreen"},
                                            {"HOME", home_.path().toStdString()},
                                            {"XDG_CONFIG_HOME", home_.filePath("first-config").toStdString()},
                                            {"XDG_DATA_HOME", home_.filePath("first-data").toStdString()}};
  uint32_t killed = 0;
  {
    ChildProcess first(QD4107EV, {"-SIMBOARD=2"}, env);
    for (int i = 0; i < 600 && killed == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      killed = Owner(0);
    }
    first.Signal(SIGKILL);
    first.Wait();
  }
  ASSERT_NE(killed, 0u) << "the first copy did not claim a board";
  ASSERT_EQ(Owner(0), killed);

  options_.args = {"-SIMBOARD=2"};
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_EQ(G().gEZUSB->DriverName(), "Ezssp-0");
  EXPECT_EQ(Owner(0), InstanceID());
  EXPECT_TRUE(rec_.boxes.empty());

  ASSERT_TRUE(Look()->Modify([killed](SimUsbBackend& boards) { boards.SetHostID(1, killed); }));
  std::vector<std::string> owners;
  OnModal([&owners](QWidget* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>("lvuUSBDevices");
    for (int i = 0; i < list->topLevelItemCount(); ++i) owners.push_back(list->topLevelItem(i)->text(2).toStdString());
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
  });
  FindForm("mdiMain")->findChild<QAction*>("mnuSelectEvalBoard")->trigger();
  EXPECT_EQ(owners, (std::vector<std::string>{"Using", std::to_string(killed) + " (not running)"}));
}

}  // namespace
