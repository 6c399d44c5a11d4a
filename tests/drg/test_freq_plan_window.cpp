// The Frequency Plan window inside the running program (start-up on a simulated board), driven as a user drives it:
// opened from the Single Tone window and the View menu, following what is typed there and the clock, putting a
// spur-clear frequency back into the Single Tone window through its commit, exporting, and following the palette.
// With QD_SCREENSHOT_DIR set it renders the window at 100 MHz and near fs/3 in both palettes.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "board/cQD4107EvalBd.h"
#include "chip/PanelRegs.h"
#include "chip/WordText.h"
#include "drg/frmFreqPlan.h"
#include "panels/frmControl.h"
#include "panels/frmSTControl.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/DarkPalette.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/WindowBoard.h"

namespace {

class FreqPlanInProgram : public RunningProgram {
 protected:
  frmSTControl* SingleTone() { return qobject_cast<frmSTControl*>(FindForm("frmSTControl")); }
  frmFreqPlan* Plan() { return qobject_cast<frmFreqPlan*>(FindForm("frmFreqPlan")); }

  frmFreqPlan* OpenFromSingleTone() {
    frmSTControl* st = SingleTone();
    if (!st) return nullptr;
    QTest::mouseClick(st->cmdFreqPlan, Qt::LeftButton);
    return Plan();
  }

  static void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  // Waits for the window to follow a change (it checks every kFollowMs).
  static bool Follows(frmFreqPlan* p, uint32_t word) {
    return QTest::qWaitFor([&] { return p->Plan() && p->Plan()->word == word; }, 2000);
  }

  static uint32_t RegisterWord() { return static_cast<uint32_t>(BinWord(GetNewRegLowBits(3, kPlanWordBits))); }

  static void ClickRow(QTableWidget* t, int row) {
    const QRect cell = t->visualItemRect(t->item(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
  }
};

TEST_F(FreqPlanInProgram, OpensFromTheSingleToneWindowAndTheViewMenu) {
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->windowTitle(), "Frequency Plan");
  EXPECT_NE(mdiMain::SubWindowOf(p), nullptr);
  EXPECT_TRUE(Action("mnuFreqPlan")->isChecked());
  EXPECT_NE(p->chvPlan, nullptr);

  mdiMain::SubWindowOf(p)->close();
  Flush();
  EXPECT_FALSE(IsFormLoaded("frmFreqPlan"));
  EXPECT_FALSE(Action("mnuFreqPlan")->isChecked());
  Action("mnuFreqPlan")->trigger();
  ASSERT_NE(Plan(), nullptr);
  // A second click raises the same window.
  EXPECT_EQ(OpenFromSingleTone(), Plan());
}

TEST_F(FreqPlanInProgram, FollowsTheTypedToneAndTheClock) {
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  Type(SingleTone()->txtOutFreqST, "100");
  ASSERT_TRUE(Follows(p, 1717986918));
  EXPECT_EQ(p->Plan()->sysClkMHz, G().gEvalBd->SysClk());
  // 5 images up to 3·fs and 14 harmonics, nearest first: 4f = 1.6·fs folds back 2 steps from the carrier.
  ASSERT_EQ(p->tblSpurs->rowCount(), 19);
  EXPECT_EQ(p->tblSpurs->item(0, 0)->text(), "4f (folded)");
  EXPECT_EQ(p->tblSpurs->item(0, 1)->text(), "100.000000093");
  EXPECT_EQ(p->tblSpurs->item(0, 2)->text(), "0.000000116");
  EXPECT_TRUE(p->tblSpurs->item(0, 0)->font().bold());
  EXPECT_TRUE(p->lblTone->text().contains("99.999999977 MHz (FTW 0x66666666)")) << p->lblTone->text().toStdString();
  EXPECT_TRUE(p->lblClosest->text().startsWith("Closest harmonic: 4f")) << p->lblClosest->text().toStdString();
  EXPECT_EQ(p->lblBand->text(), "Inside the band of interest: 4f, 6f, 9f, 11f, 14f");

  // The plan's own settings: up to order 12, then no band.
  p->spnHarmonics->setFocus();
  p->spnHarmonics->selectAll();
  QTest::keyClicks(p->spnHarmonics, "12");
  EXPECT_EQ(p->Plan()->harmonics.size(), 11u);
  EXPECT_EQ(p->lblBand->text(), "Inside the band of interest: 4f, 6f, 9f, 11f");
  p->spnBand->setFocus();
  p->spnBand->selectAll();
  QTest::keyClicks(p->spnBand, "0");
  EXPECT_EQ(p->lblBand->text(), "No harmonic inside the band of interest.");
  EXPECT_FALSE(p->tblSpurs->item(0, 0)->font().bold());

  // A new clock typed in the Control window reaches the plan.
  auto* control = qobject_cast<frmControl*>(FindForm("frmControl"));
  ASSERT_NE(control, nullptr);
  const double before = p->Plan()->sysClkMHz;
  Type(control->txtExtClock, "125");
  ASSERT_NE(G().gEvalBd->SysClk(), before);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->Plan() && p->Plan()->sysClkMHz == G().gEvalBd->SysClk(); }, 2000));
}

TEST_F(FreqPlanInProgram, PutsASpurClearFrequencyIntoTheSingleToneWindow) {
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  // Just below fs/3: 2f and 4f fold within one step of the carrier.
  Type(SingleTone()->txtOutFreqST, "83.3333333");
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->Plan() && p->Plan()->word == RegisterWord(); }, 2000));
  ASSERT_TRUE(p->Plan()->closest);
  EXPECT_LE(p->Plan()->harmonics[*p->Plan()->closest].distanceSteps, 1u);
  ASSERT_GT(p->tblClear->rowCount(), 1);
  EXPECT_FALSE(p->cmdUseInSingleTone->isEnabled());

  ClickRow(p->tblClear, 1);
  ASSERT_TRUE(p->cmdUseInSingleTone->isEnabled());
  const uint32_t chosen = p->Search()->ranges[1].nearest;
  QTest::mouseClick(p->cmdUseInSingleTone, Qt::LeftButton);
  // Typed and committed in the Single Tone window: its text is the one it shows for that word, and RegMapNew took
  // the word, so the plan is now the plan of the clear frequency.
  EXPECT_EQ(RegisterWord(), chosen);
  EXPECT_EQ(SingleTone()->txtOutFreqST->text(), QString::number(PlanMHz(chosen, G().gEvalBd->SysClk()), 'f', 9));
  ASSERT_TRUE(Follows(p, chosen));
  const FreqPlan& now = *p->Plan();
  EXPECT_GE(now.harmonics[*now.closest].distanceSteps, p->Search()->minDistanceSteps);

  // With the Single Tone window closed the button opens it again.
  mdiMain::SubWindowOf(SingleTone())->close();
  Flush();
  ASSERT_EQ(SingleTone(), nullptr);
  ClickRow(p->tblClear, 0);
  QTest::mouseClick(p->cmdUseInSingleTone, Qt::LeftButton);
  ASSERT_NE(SingleTone(), nullptr);
  EXPECT_EQ(RegisterWord(), p->Plan()->word);
}

TEST_F(FreqPlanInProgram, ExportsCsvPngAndSvg) {
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  Type(SingleTone()->txtOutFreqST, "62.5");
  ASSERT_TRUE(Follows(p, 1u << 30));
  QTemporaryDir dir;
  const QString csv = dir.filePath("plan.csv"), png = dir.filePath("plan.png"), svg = dir.filePath("plan.svg");
  rec_.fileAnswers = {csv.toStdString(), png.toStdString(), svg.toStdString(), std::nullopt};
  QTest::mouseClick(p->cmdExportCsv, Qt::LeftButton);
  QTest::mouseClick(p->cmdExportImage, Qt::LeftButton);
  QTest::mouseClick(p->cmdExportImage, Qt::LeftButton);
  QTest::mouseClick(p->cmdExportCsv, Qt::LeftButton);  // cancelled: nothing written, nothing said
  EXPECT_TRUE(rec_.boxes.empty());
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.startsWith("line,kind,frequency_mhz,steps,zone,distance_mhz,level_db,in_band\nf,fundamental,62.5,"));
  EXPECT_TRUE(text.contains("\n3f,harmonic,62.5,1073741824,2,0,,1\n")) << text.toStdString();
  EXPECT_FALSE(QImage(png).isNull());
  QFile s(svg);
  ASSERT_TRUE(s.open(QIODevice::ReadOnly));
  EXPECT_TRUE(s.readAll().contains("<svg"));

  // A file that cannot be written is reported.
  EXPECT_FALSE(p->WriteCsv(dir.filePath("no/such/folder/plan.csv").toStdString()));
  EXPECT_EQ(rec_.boxes.size(), 1u);
}

TEST_F(FreqPlanInProgram, FollowsThePalette) {
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  QChart* chart = qobject_cast<QChartView*>(p->chvPlan)->chart();
  {
    ScopedAppPalette dark(DarkPalette());
    EXPECT_EQ(chart->theme(), QChart::ChartThemeDark);
  }
  EXPECT_EQ(chart->theme(), QChart::ChartThemeLight);
}

// The window at 100 MHz and just below fs/3, light and dark (QD_SCREENSHOT_DIR), for a look by eye.
TEST_F(FreqPlanInProgram, Screenshots) {
  const QString dir = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "QD_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  main->resize(1600, 1000);
  main->show();
  frmFreqPlan* p = OpenFromSingleTone();
  ASSERT_NE(p, nullptr);
  mdiMain::SubWindowOf(p)->resize(1250, 720);
  for (const auto& [name, mhz] : {std::pair{"100", "100"}, std::pair{"third", "83.3333333"}}) {
    Type(SingleTone()->txtOutFreqST, mhz);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->Plan() && p->Plan()->word == RegisterWord(); }, 2000));
    QTest::qWait(50);
    ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/freqplan_" + name + "_light.png"));
    ScopedAppPalette dark(DarkPalette());
    QTest::qWait(50);
    ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/freqplan_" + name + "_dark.png"));
  }
}

}  // namespace
