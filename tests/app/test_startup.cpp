// The start-up sequence and the exit sequence on simulated boards.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "StartupFixture.h"
#include "board/cQD4107EvalBd.h"
#include "panels/frmControl.h"
#include "panels/frmSTControl.h"
#include "regmap/cRegMap.h"
#include "shell/mdiMain.h"
#include "tests/common/MdiReach.h"
#include "usb/clsEZUSB.h"
#include "usb/gui/InstanceIdentity.h"
#include "widgets/gui/EntryField.h"

namespace {

using Startup = StartupFixture;

TEST_F(Startup, ClaimsTheFirstFreeBoardWithoutDialog) {
  Boards(3, {111, 222, 0});
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_TRUE(G().gUSBConnected);
  EXPECT_EQ(G().gStatusPolling, 1);
  EXPECT_EQ(G().gEZUSB->DriverName(), "Ezssp-2");
  EXPECT_EQ(backend_->HostID(2), InstanceID());
  EXPECT_EQ(backend_->HostID(0), 111u);
  EXPECT_EQ(backend_->HostID(1), 222u);
  EXPECT_TRUE(rec_.boxes.empty());
  EXPECT_NE(Splash()->StatusText().find("Software is ready!"), std::string::npos);
}

TEST_F(Startup, AllBoardsOwnedAndOneChosenInTheDialog) {
  Boards(2, {111, 222});
  OnModal([this](QWidget* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>("lvuUSBDevices");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(2), "222");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    dialog->findChild<QPushButton*>("cmdOK")->click();
    if (dialog->isVisible()) {  // the selection failed: say why and end the dialog
      for (auto& b : rec_.boxes) ADD_FAILURE() << b.text;
      dialog->findChild<QPushButton*>("cmdCancel")->click();
    }
  });
  ASSERT_EQ(Start(), StartupResult::Running);
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_EQ(rec_.boxes[0].title, "Warning");
  EXPECT_EQ(rec_.boxes[0].text,
            "The evaluation board that you have selected is being\r\nused by another instance of the evaluation "
            "software.\r\n\r\nStatus polling has been turned off as a precaution.");
  EXPECT_EQ(rec_.boxes[0].icon, MsgIcon::Warning);
  EXPECT_EQ(G().gStatusPolling, 0);
  EXPECT_FALSE(G().gUSBConnected);
  EXPECT_EQ(backend_->HostID(1), InstanceID());  // the dialog claimed it
  // The first connection check takes the chosen board over as a selection does: port set-up, name in the status bar.
  mdiMain::Instance()->tmrUSBCheck_Timer();
  EXPECT_TRUE(G().gUSBConnected);
  EXPECT_EQ(backend_->Board(1)->PortValue(SimBoard::Port::D) & 1, 1) << "serial port selected";
  EXPECT_EQ(mdiMain::Instance()->findChild<QLabel*>("lblUSBStatus")->text(), "Ezssp-1 (simulated)");
}

TEST_F(Startup, AllBoardsOwnedAndDialogCancelled) {
  Boards(2, {111, 222});
  OnModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("cmdCancel")->click(); });
  ASSERT_EQ(Start(), StartupResult::Running);
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_EQ(rec_.boxes[0].text, "An evaluation board wasn't selected!");
  EXPECT_EQ(rec_.boxes[0].title, kAppTitle);
  EXPECT_FALSE(G().gUSBConnected);
  EXPECT_EQ(backend_->HostID(0), 111u);
  EXPECT_EQ(backend_->HostID(1), 222u);
}

TEST_F(Startup, NoBoardTurnsTheStatusRedAndStillResetsTheMaps) {
  Boards(0);
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_FALSE(G().gUSBConnected);
  const std::string status = Splash()->StatusText();
  EXPECT_NE(status.find("\n      Error - Evaluation Board Not Found...\n"), std::string::npos);
  EXPECT_EQ(status.find("Initializing I/O Buffers..."), std::string::npos);
  EXPECT_EQ(Splash()->StatusTextColor(), QColor(255, 0, 0));
  // The reset pulses brought the edited map back to its defaults.
  cRegMap& map = G().gEvalBd->RegMapNew();
  std::string value, def;
  ASSERT_TRUE(map.GetRegValue(1, value));
  ASSERT_TRUE(map.GetRegDefault(1, def));
  EXPECT_EQ(value, def);
}

// A board on the bus that this user may not open (no udev rule): one line with the fix instead of "not found".
TEST_F(Startup, BoardWithoutRightsIsReportedWithTheFix) {
  BoardWithoutRights backend;
  options_.backend = &backend;
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_FALSE(G().gUSBConnected);
  const std::string status = Splash()->StatusText();
  EXPECT_EQ(status.find("Evaluation Board Not Found"), std::string::npos);
  const std::string line =
      "      Error - Evaluation Board found (bus 1 device 4 (0456:ee13)) but this user may not open it: install the "
      "udev rule 70-qd4107.rules in /etc/udev/rules.d (the package puts it in /usr/lib/udev/rules.d), run 'sudo "
      "udevadm control --reload-rules' and plug the board in again.";
  EXPECT_NE(status.find("\n" + line + "\n"), std::string::npos) << status;
  EXPECT_TRUE(LogText().contains(QString::fromStdString(line)));
  EXPECT_EQ(Splash()->StatusTextColor(), QColor(255, 0, 0));
  ExitApplication();
}

// The main window's status bar says the same while the board stays refused: the fix in short on the label, the whole
// line as its tooltip, blinking as "Not Connected!" does; with the board gone it is "Not Connected!" again.
TEST_F(Startup, BoardWithoutRightsShowsTheFixInTheStatusBar) {
  BoardWithoutRights backend;
  options_.backend = &backend;
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  auto* label = main->findChild<QLabel*>("lblUSBStatus");
  auto* attention = main->findChild<QLabel*>("imgAttention");
  const QString fix = "No permission: install 70-qd4107.rules, reload the udev rules";
  main->tmrUSBCheck_Timer();
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_EQ(label->text(), fix) << tick;
    EXPECT_EQ(main->StatusBackColour(), QColor(64, 0, 0)) << tick;
    const bool pictureShown = attention->isVisibleTo(attention->parentWidget());
    main->tmrUSBCheck_Timer();
    EXPECT_NE(attention->isVisibleTo(attention->parentWidget()), pictureShown) << "still blinking, tick " << tick;
  }
  EXPECT_TRUE(
      label->toolTip().contains("Evaluation Board found (bus 1 device 4 (0456:ee13)) but this user may not "
                                "open it: install the udev rule 70-qd4107.rules in /etc/udev/rules.d"))
      << label->toolTip().toStdString();
  EXPECT_TRUE(label->toolTip().contains("run 'sudo udevadm control --reload-rules' and plug the board in again."));
  // Whole on the status line, even on a small screen.
  EXPECT_LE(label->sizeHint().width(), main->statusBar()->width() - main->findChild<QWidget*>("pbxProgress")->width());

  backend.present = false;
  main->tmrUSBCheck_Timer();
  EXPECT_EQ(label->text(), "Not Connected!");
  EXPECT_EQ(label->toolTip(), "Indicates eval board connection status");
  ExitApplication();
}

TEST_F(Startup, MissingDefinitionFileIsFatalAndWritesNoSettings) {
  Boards(1);
  ASSERT_TRUE(QFile::remove(program_.filePath("RMDefFile.txt")));
  EXPECT_EQ(Start(), StartupResult::Fatal);
  ASSERT_FALSE(rec_.boxes.empty());
  const RecordingNotifier::Box& last = rec_.boxes.back();
  EXPECT_EQ(last.title, "Fatal Error!");
  EXPECT_EQ(last.icon, MsgIcon::Critical);
  EXPECT_EQ(last.text.rfind("Fatal Error: Register Map Definition File Missing\r\n\r\n", 0), 0u);
  EXPECT_EQ(Splash(), nullptr);
  EXPECT_EQ(G().gEvalBd, nullptr);
  EXPECT_TRUE(LogText().contains("*** Fatal Error - Regmap Definition File Not Found! ***"));
  ExitApplication();  // nothing left to save
  EXPECT_FALSE(SettingsWritten());
}

TEST_F(Startup, ExitReleasesTheBoardAndSavesTheClock) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  ASSERT_EQ(backend_->HostID(0), InstanceID());
  G().gEvalBd->SetExternalClkFreq(122.88);
  ExitApplication();
  Flush();
  EXPECT_EQ(backend_->HostID(0), 0u);
  EXPECT_EQ(mdiMain::Instance(), nullptr);
  EXPECT_TRUE(LoadedFormNames().empty());
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Veltrane", "QD4107 Evaluation Software");
  EXPECT_EQ(store.value("General/IniExtClkValue").toString(), "122,880000000");

  // The next start reads the comma text back into the board.
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_DOUBLE_EQ(G().gEvalBd->ExternalClkFreq(), 122.88);
}

TEST_F(Startup, ClosingTheMainWindowRunsTheExitSequence) {
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  ASSERT_TRUE(mdiMain::Instance()->close());
  Flush();
  EXPECT_TRUE(ExitInProgress());
  EXPECT_EQ(backend_->HostID(0), 0u);
  EXPECT_TRUE(SettingsWritten());
  EXPECT_EQ(mdiMain::Instance(), nullptr);
  EXPECT_TRUE(LoadedFormNames().empty());
}

TEST_F(Startup, SwitchesChooseIdentityAndDriver) {
  struct Case {
    const char* arg;
    int vendor;
    int product;
    const char* driver;  // device name claimed; "" when no board matches
  };
  for (const Case& c : {Case{"-cydev", 0x0547, 0x1002, ""}, Case{"x-DevMode", BoardVendorID(), 0xEE13, "Ezusb-0"},
                        Case{"", BoardVendorID(), 0xEE13, "Ezssp-0"}}) {
    Boards(1);
    options_.args = {c.arg};
    ASSERT_EQ(Start(), StartupResult::Running) << c.arg;
    EXPECT_EQ(G().gEZUSB->VendorID(), c.vendor) << c.arg;
    EXPECT_EQ(G().gEZUSB->ProductID(), c.product) << c.arg;
    EXPECT_EQ(G().gEZUSB->DriverName(), c.driver) << c.arg;
    ExitApplication();
    Flush();
  }
}

TEST_F(Startup, UnpluggedBoardShowsNotConnectedAtOnceAndBlinks) {
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  auto* label = main->findChild<QLabel*>("lblUSBStatus");
  auto* attention = main->findChild<QLabel*>("imgAttention");
  main->tmrUSBCheck_Timer();
  EXPECT_EQ(label->text(), "Ezssp-0 (simulated)");
  EXPECT_EQ(main->StatusTextColour(), QColor(0, 255, 0));
  EXPECT_EQ(main->StatusBackColour(), QColor(0, 64, 0));

  backend_->Unplug(0);
  main->tmrUSBCheck_Timer();
  EXPECT_FALSE(G().gUSBConnected);
  EXPECT_EQ(label->text(), "Not Connected!");
  EXPECT_EQ(main->StatusBackColour(), QColor(64, 0, 0));
  // Text and attention picture take turns, one phase per tick.
  for (int tick = 0; tick < 4; ++tick) {
    const bool pictureShown = attention->isVisibleTo(attention->parentWidget());
    EXPECT_EQ(main->StatusTextColour(), pictureShown ? QColor(64, 0, 0) : QColor(255, 0, 0)) << tick;
    main->tmrUSBCheck_Timer();
    EXPECT_NE(attention->isVisibleTo(attention->parentWidget()), pictureShown) << tick;
  }

  backend_->Replug(0);
  main->tmrUSBCheck_Timer();
  EXPECT_TRUE(G().gUSBConnected);
  EXPECT_EQ(label->text(), "Ezssp-0 (simulated)");
  EXPECT_EQ(main->StatusTextColour(), QColor(0, 255, 0));
  EXPECT_FALSE(attention->isVisibleTo(attention->parentWidget()));
}

TEST_F(Startup, TheStartWindowsOpenInsideTheAreaWithTheirButtonsReachable) {
  Boards(1);
  ASSERT_EQ(Start(), StartupResult::Running);
  QMdiArea* area = mdiMain::Instance()->MdiArea();
  const QRect visible = area->viewport()->rect();
  for (const char* name : {"frmControl", "frmSTControl"}) {
    auto* win = dynamic_cast<ChipPanel*>(FindForm(name));
    ASSERT_NE(win, nullptr) << name;
    const QRect frame = mdiMain::SubWindowOf(win)->geometry();
    EXPECT_TRUE(visible.contains(frame.topLeft())) << name;
    if (frame.width() <= visible.width()) {
      EXPECT_LE(frame.right(), visible.right()) << name;
    }
    if (frame.height() <= visible.height()) {
      EXPECT_LE(frame.bottom(), visible.bottom()) << name;
    }
    EXPECT_TRUE(ReachableInArea(area, win->cmdLoad)) << name;
    EXPECT_TRUE(ReachableInArea(area, win->cmdRead)) << name;
  }
}

// The status bar names the claimed board as soon as start-up has claimed it.
TEST_F(Startup, TheStatusBarNamesTheBoardFromTheStart) {
  Boards(2, {111, 0});
  ASSERT_EQ(Start(), StartupResult::Running);
  EXPECT_EQ(mdiMain::Instance()->findChild<QLabel*>("lblUSBStatus")->text(), "Ezssp-1 (simulated)");
}

// Another board chosen in I/O > Select Eval Board gets the port set-up start-up gives the first one: LOAD and READ
// reach its chip, the status bar names it, and the windows show what its chip holds, with the user's pending edit
// still pending against it.
TEST_F(Startup, ASelectedBoardIsBroughtUpAndShown) {
  Boards(2);
  const std::string tone = "01100110011001100110011001100110";  // 99.999999977 MHz
  backend_->Board(1)->Chip().SetActiveValue(3, tone);
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  auto* st = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  ASSERT_NE(st, nullptr);
  st->txtPhaseOffsetST->selectAll();
  QTest::keyClicks(st->txtPhaseOffsetST, "180");
  QTest::keyClick(st->txtPhaseOffsetST, Qt::Key_Return);
  ASSERT_TRUE(st->HasPendingEdits());

  OnModal([](QWidget* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>("lvuUSBDevices");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
  });
  main->findChild<QAction*>("mnuSelectEvalBoard")->trigger();
  ASSERT_EQ(G().gEZUSB->DriverName(), "Ezssp-1");
  EXPECT_EQ(main->findChild<QLabel*>("lblUSBStatus")->text(), "Ezssp-1 (simulated)");
  EXPECT_EQ(st->txtOutFreqST->text(), "99.999999977");  // the new board's chip
  EXPECT_EQ(st->txtPhaseOffsetST->text(), "180.000");   // the edit, still pending
  EXPECT_TRUE(st->HasPendingEdits());

  SimChip& chip = backend_->Board(1)->Chip();
  QTest::mouseClick(st->cmdLoad, Qt::LeftButton);
  EXPECT_EQ(chip.ActiveValue(4).substr(2), "10000000000000");
  EXPECT_FALSE(st->HasPendingEdits());
  chip.SetActiveValue(3, std::string(31, '0') + "1");
  QTest::mouseClick(st->cmdRead, Qt::LeftButton);
  EXPECT_EQ(st->txtOutFreqST->Tag(), "1");
  EXPECT_EQ(st->txtPhaseOffsetST->text(), "180.000");
}

}  // namespace
