// The main window on a simulated board: menus and toolbar, I/O update mode, the after-reset handler, the View items
// and the refresh routing.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <map>
#include <optional>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "shell/gui/FormFactory.h"
#include "shell/mdiMain.h"
#include "sim/SimUsbBackend.h"
#include "usb/clsEZUSB.h"
#include "widgets/gui/RefreshRouting.h"

namespace {

// The routing pane of a window name (the options window has none).
std::optional<Pane> PaneOf(const std::string& name) {
  const std::map<std::string, Pane> panes = {{"frmControl", Pane::Control}, {"frmSTControl", Pane::SingleTone},
                                             {"frmProfile", Pane::Profile}, {"frmDRG", Pane::DRG},
                                             {"frmDebug", Pane::Debug},     {"frmRegMapVals", Pane::RegMapVals}};
  const auto it = panes.find(name);
  return it == panes.end() ? std::nullopt : std::optional<Pane>(it->second);
}

// A child window that notes each refresh in a shared list.
struct FakeForm : QWidget {
  FakeForm(const std::string& name, std::vector<std::string>& log) {
    RegisterForm(this, name, [&log, name] { log.push_back(name); });
    if (const auto pane = PaneOf(name))
      Routing().Enter(this, *pane, {.refresh = [&log, name] { log.push_back(name); }});
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    const std::string def = std::string(qgetenv("QD_SOURCE_DIR").constData()) + "/data/RMDefFile.txt";
    backend_ = SimUsbBackend::WithBoards(1, def);
    usb_ = std::make_unique<clsEZUSB>(*backend_);
    main_ = std::make_unique<mdiMain>(*usb_, def);
    G().gEZUSB = usb_.get();
    G().gEvalBd = main_->EvalBd();
  }
  void TearDown() override {
    forms_.clear();
    main_.reset();
    G().gEZUSB = nullptr;
  }
  void Load(std::initializer_list<const char*> names) {
    for (const char* n : names) forms_.push_back(std::make_unique<FakeForm>(n, refreshed_));
  }

  RecordingNotifier rec_;
  ScopedNotifier scope_{rec_};
  std::unique_ptr<SimUsbBackend> backend_;
  std::unique_ptr<clsEZUSB> usb_;
  std::unique_ptr<mdiMain> main_;
  std::vector<std::unique_ptr<FakeForm>> forms_;
  std::vector<std::string> refreshed_;
};

TEST_F(MainWindowTest, MenusAndToolbarCarryTheirCaptions) {
  EXPECT_EQ(main_->windowTitle(), "QD4107 Evaluation Software");
  std::vector<std::string> menus;
  for (QAction* top : main_->menuBar()->actions()) {
    std::string line = top->text().toStdString() + ":";
    for (QAction* item : top->menu()->actions()) line += item->isSeparator() ? " |" : " " + item->text().toStdString();
    menus.push_back(line);
  }
  EXPECT_EQ(menus, (std::vector<std::string>{
                       "&File: &Load Setup... &Save Setup... | &Options... | E&xit", "I/O: Select Eval &Board...",
                       "&View: Control Window... Single Tone Control... Profile Window... DRG \\ Programable Modulus "
                       "Window | Debug Window... Register Map Values Window... Frequency Plan... Command Log...",
                       "Help: About"}));
  EXPECT_EQ(main_->findChild<QAction*>("mnuExit")->shortcut(), QKeySequence("Ctrl+Q"));

  std::vector<std::string> tools;
  for (QAction* a : main_->findChild<QToolBar*>("tbrMain")->actions())
    if (!a->isSeparator())
      tools.push_back(a->property("key").toString().toStdString() + "/" + a->text().toStdString() + "/" +
                      a->toolTip().toStdString());
  EXPECT_EQ(tools,
            (std::vector<std::string>{
                "Load/Load/Open a setup file", "Save/Save/Save current DUT state to a file",
                "Control/Control/Shows the Control Window", "STControl/ST Control/Shows the Single Tone Control window",
                "Profiles/Profiles/Shows the Profile Window", "DRG/DRG/PM/Shows the DRG / Programable Modulus Window",
                "IOUD/I\\O UD/I/O Update", "Reset/Reset/Reset",
                "CommandLog/Log/Shows the Command Log: what the windows sent, as a script", "Help/Help/Help"}));
  main_->findChild<QAction*>("tbrHelp")->trigger();
  ASSERT_EQ(rec_.boxes.size(), 1u);
  EXPECT_EQ(rec_.boxes[0].text, "Help");

  auto* label = main_->findChild<QLabel*>("lblUSBStatus");
  EXPECT_EQ(label->text(), "Not Connected");
  EXPECT_EQ(label->toolTip(), "Indicates eval board connection status");
  EXPECT_EQ(main_->StatusBackColour(), QColor(64, 0, 0));
}

TEST_F(MainWindowTest, IOUpdateModeFollowsTheDropDownOnly) {
  ASSERT_TRUE(main_->EvalBd()->AutoIOUpdate());
  EXPECT_TRUE(main_->IOUDImageIsAuto());
  main_->findChild<QAction*>("tbrManIOUD")->trigger();
  EXPECT_FALSE(main_->EvalBd()->AutoIOUpdate());
  EXPECT_FALSE(main_->IOUDImageIsAuto());
  main_->findChild<QAction*>("tbrIOUD")->trigger();  // a pulse, no change of mode
  EXPECT_FALSE(main_->EvalBd()->AutoIOUpdate());
  main_->findChild<QAction*>("tbrAIOUD")->trigger();
  EXPECT_TRUE(main_->EvalBd()->AutoIOUpdate());
  EXPECT_TRUE(main_->IOUDImageIsAuto());
}

TEST_F(MainWindowTest, ResetRefreshesTheChipWindowsInOrder) {
  Load({"frmRegMapVals", "frmProfile", "frmSTControl", "frmOptions", "frmControl"});
  main_->findChild<QAction*>("tbrReset")->trigger();
  EXPECT_EQ(refreshed_, (std::vector<std::string>{"frmControl", "frmSTControl", "frmProfile", "frmRegMapVals"}));
  EXPECT_EQ(main_->EvalBd()->Ser_ParB(), 1);
  EXPECT_EQ(main_->EvalBd()->CSB(), 1);
}

TEST_F(MainWindowTest, RegisterLoadsRefreshTheWindowsThatShowThem) {
  Load({"frmRegMapVals", "frmProfile", "frmDRG", "frmSTControl", "frmControl"});
  const std::vector<std::pair<int, std::vector<std::string>>> cases = {{0, {"frmControl", "frmDRG"}},
                                                                       {1, {"frmControl"}},
                                                                       {2, {"frmSTControl"}},
                                                                       {4, {"frmSTControl"}},
                                                                       {5, {}},
                                                                       {6, {"frmDRG"}},
                                                                       {8, {"frmDRG"}},
                                                                       {9, {"frmProfile"}},
                                                                       {16, {"frmProfile"}},
                                                                       {17, {}}};
  for (const auto& [index, expected] : cases) {
    refreshed_.clear();
    RefreshFormsForReg(index);
    std::vector<std::string> want = expected;
    want.push_back("frmRegMapVals");
    EXPECT_EQ(refreshed_, want) << index;
  }
  refreshed_.clear();
  forms_[2].reset();  // DRG closed: register 7 now refreshes only the register map values window
  RefreshFormsForReg(7);
  EXPECT_EQ(refreshed_, (std::vector<std::string>{"frmRegMapVals"}));
}

TEST_F(MainWindowTest, RefreshAllFormsGoesInLoadOrderPastFailures) {
  QWidget failing;
  Load({"frmSTControl"});
  RegisterForm(&failing, "frmDebug", [] { throw std::runtime_error("cannot refresh"); });
  Load({"frmControl"});
  RefreshAllForms();
  EXPECT_EQ(refreshed_, (std::vector<std::string>{"frmSTControl", "frmControl"}));
}

TEST_F(MainWindowTest, ClockRefreshShowsSystemClockRedAbove250) {
  QWidget control;
  auto* lblSysClk = new QLabel(&control);
  lblSysClk->setObjectName("lblSysClk");
  RegisterForm(&control, "frmControl");
  Routing().Enter(&control, Pane::Control, {.sysClkLabel = lblSysClk});
  bool drgUpdated = false;
  QWidget drg;
  RegisterForm(&drg, "frmDRG");
  Routing().Enter(&drg, Pane::DRG, {.clockChanged = [&] { drgUpdated = true; }});
  Load({"frmSTControl", "frmProfile"});

  for (double ext : {250.0, 250.000000001, 100.0}) {
    main_->EvalBd()->SetExternalClkFreq(ext);
    const double sysClk = main_->EvalBd()->SysClk();
    RefreshClockDependents();
    EXPECT_EQ(lblSysClk->text(), QString::number(sysClk, 'f', 9)) << ext;
    const QColor text = lblSysClk->palette().color(QPalette::WindowText);
    EXPECT_EQ(text.hslHue() == 0 && text.hslSaturation() == 255, sysClk > 250) << "red, in a readable shade " << ext;
  }
  EXPECT_TRUE(drgUpdated);
  EXPECT_EQ(refreshed_.size(), 6u);  // Single Tone and Profile, three times
}

TEST_F(MainWindowTest, ViewItemOpensTheWindowAndFollowsItsLife) {
  RegisterFormCreator("frmProfile", [] { return new QWidget; });
  main_->UpdateViewActions();
  QAction* item = main_->findChild<QAction*>("mnuProfile");
  item->trigger();
  QWidget* form = FindForm("frmProfile");
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(item->isChecked());
  QMdiSubWindow* sub = mdiMain::SubWindowOf(form);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(main_->MdiArea()->subWindowList().size(), 1);
  main_->findChild<QAction*>("tbrProfiles")->trigger();  // already loaded: the same window comes to the front
  EXPECT_EQ(FindForm("frmProfile"), form);
  sub->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsFormLoaded("frmProfile"));
  EXPECT_FALSE(item->isChecked());
  RegisterFormCreator("frmProfile", {});
}

}  // namespace
