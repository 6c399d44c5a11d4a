// The Profile window inside the running program (start-up on a simulated board): one instance from the View item and
// the toolbar button, its item checked while it is open, and refreshed by a setup file load, a chip reset, a clock
// change and a profile register loaded elsewhere.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "board/cQD4107EvalBd.h"
#include "panels/frmProfile.h"
#include "regmap/cRegMap.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/RefreshRouting.h"

namespace {

constexpr const char* kFTW100 = "01100110011001100110011001100110";  // 100 MHz at 250 MHz

class ProfileInProgram : public RunningProgram {
 protected:
  frmProfile* Window() { return qobject_cast<frmProfile*>(FindForm("frmProfile")); }
  cRegMap& New() { return G().gEvalBd->RegMapNew(); }
};

TEST_F(ProfileInProgram, TheViewItemAndTheToolbarOpenOneInstance) {
  EXPECT_EQ(Window(), nullptr) << "not opened at start-up";
  ASSERT_TRUE(Action("mnuProfile")->isEnabled());
  EXPECT_EQ(Action("mnuProfile")->text(), "Profile Window...");
  Action("mnuProfile")->trigger();
  frmProfile* win = Window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(Action("mnuProfile")->isChecked());
  Action("tbrProfiles")->trigger();
  EXPECT_EQ(Window(), win) << "one instance";
  EXPECT_EQ(main->MdiArea()->activeSubWindow(), mdiMain::SubWindowOf(win));

  mdiMain::SubWindowOf(win)->close();
  Flush();
  EXPECT_FALSE(IsFormLoaded("frmProfile"));
  EXPECT_FALSE(Action("mnuProfile")->isChecked());
  Action("tbrProfiles")->trigger();
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Window()->windowTitle(), "Profile");
}

TEST_F(ProfileInProgram, ASetupFileLoadAndAResetRefreshIt) {
  Action("tbrProfiles")->trigger();
  frmProfile* win = Window();
  ASSERT_NE(win, nullptr);
  New().SetRegValue(12, std::string(16, '0') + kFTW100);
  win->cmdLoad->click();
  G().gEvalBd->SetActiveProfile(5);
  QTemporaryDir dir;
  const std::string file = dir.filePath("profiles.stp").toStdString();
  rec_.fileAnswers.push_back(file);
  Action("mnuSaveSetup")->trigger();

  New().SetRegValue(12, std::string(48, '0'));
  G().gEvalBd->SetActiveProfile(0);
  win->RefreshFormVals();
  ASSERT_EQ(win->txtOutFreqST[3]->text(), "0.000000000");
  rec_.fileAnswers.push_back(file);
  Action("mnuLoadSetup")->trigger();
  EXPECT_EQ(win->txtOutFreqST[3]->text(), "99.999999977");
  EXPECT_EQ(win->lblProfile[5]->text(), "PROFILE 6 - ACTIVE");
  EXPECT_TRUE(win->optProfileSel[5]->isChecked());

  Action("tbrReset")->trigger();  // the maps go back to their defaults, all zeros for the profiles
  EXPECT_EQ(win->txtOutFreqST[3]->text(), "0.000000000");
}

TEST_F(ProfileInProgram, TheRoutingRefreshesItForTheClockAndItsRegisters) {
  Action("mnuProfile")->trigger();
  frmProfile* win = Window();
  ASSERT_NE(win, nullptr);
  New().SetRegValue(16, std::string(16, '0') + kFTW100);
  RefreshFormsForReg(5);
  EXPECT_EQ(win->txtOutFreqST[7]->text(), "0.000000000") << "register 5 is none of its registers";
  RefreshFormsForReg(16);
  EXPECT_EQ(win->txtOutFreqST[7]->text(), "99.999999977");

  G().gEvalBd->SetExternalClkFreq(25);  // PLL bypassed by default: the system clock is the external one
  RefreshClockDependents();
  EXPECT_EQ(win->txtOutFreqST[7]->text(), "9.9999999977");
}

}  // namespace
