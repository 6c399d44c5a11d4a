// The Control window and the setup-file commands inside the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "panels/frmControl.h"
#include "shell/frmBusy.h"
#include "shell/gui/FormFactory.h"
#include "shell/mdiMain.h"
#include "sim/SimUsbBackend.h"
#include "tests/common/MdiReach.h"
#include "usb/clsEZUSB.h"

namespace {

class ControlInMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    const std::string def = std::string(qgetenv("QD_SOURCE_DIR").constData()) + "/data/RMDefFile.txt";
    backend_ = SimUsbBackend::WithBoards(1, def);
    usb_ = std::make_unique<clsEZUSB>(*backend_);
    main_ = std::make_unique<mdiMain>(*usb_, def);
    G().gEZUSB = usb_.get();
    G().gEvalBd = main_->EvalBd();
    RegisterChildWindows();
  }
  void TearDown() override {
    main_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    G().gEvalBd = nullptr;
    G().gEZUSB = nullptr;
  }
  QAction* Item(const char* name) { return main_->findChild<QAction*>(name); }
  frmControl* Control() { return dynamic_cast<frmControl*>(FindForm("frmControl")); }

  RecordingNotifier rec_;
  ScopedNotifier scope_{rec_};
  std::unique_ptr<SimUsbBackend> backend_;
  std::unique_ptr<clsEZUSB> usb_;
  std::unique_ptr<mdiMain> main_;
  QTemporaryDir dir_;
};

TEST_F(ControlInMainTest, ViewItemAndToolbarOpenOneControlWindow) {
  main_->ToolbarClick("Control");
  ASSERT_NE(Control(), nullptr);
  EXPECT_EQ(Control()->windowTitle(), "Control Window");
  EXPECT_TRUE(Item("mnuControl")->isChecked());
  QWidget* first = Control();
  Item("mnuControl")->trigger();
  EXPECT_EQ(Control(), first) << "one instance";
  mdiMain::SubWindowOf(first)->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(IsFormLoaded("frmControl"));
  EXPECT_FALSE(Item("mnuControl")->isChecked());
}

// "&Load Setup..." loads the chosen file, remembers its folder, shows the I/O update mode it holds and refreshes
// the open windows; "&Save Setup..." writes the chosen file.
TEST_F(ControlInMainTest, SetupFileCommandsThroughTheFileMenu) {
  main_->ShowChildForm("frmControl");
  ASSERT_NE(Control(), nullptr);
  G().gEvalBd->SetExternalClkFreq(25);
  G().gEvalBd->SetAutoIOUpdate(false);
  const QString file = dir_.filePath("setup.stp");
  rec_.fileAnswers.push_back(file.toStdString());
  Item("mnuSaveSetup")->trigger();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(rec_.fileDialogs.back().title, "Save Setup File");
  EXPECT_EQ(G().gLoadSavePath, (QDir(dir_.path()).path() + "/").toStdString());

  G().gEvalBd->SetExternalClkFreq(100);
  main_->SetIOUpdateMode(true);
  G().gLoadSavePath.clear();
  rec_.fileAnswers.push_back(file.toStdString());
  Item("mnuLoadSetup")->trigger();

  const FileDialogRequest& open = rec_.fileDialogs.back();
  EXPECT_EQ(open.title, "Load Setup File");
  EXPECT_EQ(open.defaultSuffix, "stp");
  EXPECT_NE(open.filter.find("Setup Files (*.stp)"), std::string::npos);
  EXPECT_EQ(G().gEvalBd->ExternalClkFreq(), 25.0);
  EXPECT_FALSE(G().gEvalBd->AutoIOUpdate());
  EXPECT_FALSE(main_->IOUDImageIsAuto()) << "manual mode shows the ManIOUD picture";
  EXPECT_EQ(Control()->txtExtClock->text(), "25.000000000") << "the open windows show the loaded values";
  EXPECT_EQ(G().gLoadSavePath, (QDir(dir_.path()).path() + "/").toStdString());
  EXPECT_EQ(BusyWindow(), nullptr);
  EXPECT_TRUE(rec_.boxes.empty());
}

// On a small screen (or at a large scale factor) the View items open their windows inside the visible part of the
// main area, and the area scrolls to whatever does not fit: every LOAD and READ can be reached.
TEST_F(ControlInMainTest, WindowsOpenInsideASmallAreaWhichScrollsToTheirButtons) {
  main_->resize(640, 450);
  main_->show();
  QCoreApplication::processEvents();
  QMdiArea* area = main_->MdiArea();
  const QRect visible = area->viewport()->rect();
  main_->UpdateViewActions();
  for (const char* item : {"mnuControl", "mnuSTControl"}) {
    Item(item)->trigger();
    QCoreApplication::processEvents();
  }
  for (const char* name : {"frmControl", "frmSTControl"}) {
    auto* win = dynamic_cast<ChipPanel*>(FindForm(name));
    ASSERT_NE(win, nullptr) << name;
    const QRect frame = mdiMain::SubWindowOf(win)->geometry();
    EXPECT_TRUE(visible.contains(frame.topLeft())) << name;
    for (QPushButton* button : {win->cmdLoad, win->cmdRead})
      EXPECT_TRUE(ReachableInArea(area, button)) << name << " " << button->text().toStdString();
  }
}

}  // namespace
