// The DRG window inside the running program (start-up on a simulated board): opened from its View item and the
// toolbar, refreshed by the routing for its registers, the clock and a chip reset. With QD_SCREENSHOT_DIR set it
// also renders the window in each operating mode and the ramp preview to PNG files for a look by eye.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QValueAxis>

#include "board/cQD4107EvalBd.h"
#include "drg/frmDRG.h"
#include "drg/frmEditDRGRampRate.h"
#include "drg/frmRampPreview.h"
#include "regmap/cRegMap.h"
#include "shell/mdiMain.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/DarkPalette.h"
#include "tests/common/ModalDialog.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/RefreshRouting.h"

namespace {

class DRGInProgram : public RunningProgram {
 protected:
  frmDRG* Window() { return qobject_cast<frmDRG*>(FindForm("frmDRG")); }
  void SetReg(int a, const std::string& v) { G().gEvalBd->RegMapNew().SetRegValue(a, v); }
};

TEST_F(DRGInProgram, ViewItemAndToolbarOpenOneWindow) {
  EXPECT_EQ(Window(), nullptr);
  QAction* item = Action("mnuDRG");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "DRG \\ Programable Modulus Window");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(Action("tbrDRG")->isEnabled());
  EXPECT_EQ(Action("tbrDRG")->text(), "DRG/PM");
  item->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(item->isChecked());
  QMdiSubWindow* sub = mdiMain::SubWindowOf(win);
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(main->MdiArea()->viewport()->rect().intersects(sub->geometry()));
  Action("tbrDRG")->trigger();
  EXPECT_EQ(Window(), win) << "one instance";
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  ASSERT_NE(win->RampPreviewWindow(), nullptr);
  QMdiSubWindow* preview = mdiMain::SubWindowOf(win->RampPreviewWindow());
  ASSERT_NE(preview, nullptr) << "a child window of the main window";
  EXPECT_TRUE(main->MdiArea()->viewport()->rect().contains(preview->geometry().topLeft()));
  EXPECT_LE(preview->geometry().right(), main->MdiArea()->viewport()->width());
  sub->close();
  Flush();
  EXPECT_FALSE(IsFormLoaded("frmDRG"));
  EXPECT_EQ(main->MdiArea()->subWindowList().count(preview), 0) << "the preview goes with its window";
  EXPECT_FALSE(item->isChecked());
}

// "Ramp Preview..." brings an open preview back in front and active, from behind other windows or minimised.
TEST_F(DRGInProgram, RampPreviewComesToTheFront) {
  main->resize(1280, 900);
  main->show();
  QApplication::setActiveWindow(main);
  Action("tbrDRG")->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  QMdiSubWindow* preview = mdiMain::SubWindowOf(win->RampPreviewWindow());
  QMdiSubWindow* drg = mdiMain::SubWindowOf(win);
  ASSERT_TRUE(preview && drg);
  for (const char* how : {"covered", "minimised"}) {
    drg->move(preview->pos());                                // over it
    QTest::mouseClick(win->txtLSSweepFreq0, Qt::LeftButton);  // working in the DRG window
    if (std::string(how) == "minimised") preview->showMinimized();
    Flush();
    if (std::string(how) == "covered")
      ASSERT_NE(main->MdiArea()->activeSubWindow(), preview);
    else
      ASSERT_TRUE(preview->isMinimized());
    QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
    Flush();
    EXPECT_EQ(main->MdiArea()->activeSubWindow(), preview) << how;
    EXPECT_FALSE(preview->isMinimized()) << how;
    const QList<QMdiSubWindow*> order = main->MdiArea()->subWindowList(QMdiArea::StackingOrder);
    EXPECT_EQ(order.last(), preview) << how << ": on top";
    EXPECT_EQ(win->RampPreviewWindow(), preview->widget()) << "still the one preview";
  }
}

TEST_F(DRGInProgram, RoutingKeepsItCurrent) {
  Action("tbrDRG")->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  SetReg(6, std::string(32, '0') + "00001010001111010111000010100100");
  RefreshFormsForReg(6);
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "10.000000009");
  SetReg(0, std::string(3, '0') + "1" + std::string(28, '0'));  // modulus mode, e.g. from the Control window
  RefreshFormsForReg(0);
  EXPECT_TRUE(win->sfPMSetup->isVisible());
  SetReg(0, std::string(20, '0') + "1" + std::string(11, '0'));
  RefreshFormsForReg(0);
  G().gEvalBd->SetExternalClkFreq(25);
  RefreshClockDependents();
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "1.0000000009");
  G().gEvalBd->SetExternalClkFreq(250);
  RefreshClockDependents();
  QTest::mouseClick(win->cmdLoad, Qt::LeftButton);
  Action("tbrReset")->trigger();  // the ramp registers survive a chip reset, the others go back to defaults
  EXPECT_EQ(win->txtLSSweepFreq0->text(), "10.000000009");
  EXPECT_FALSE(win->sfPMSetup->isVisible());
}

// The preview's texts, as the chart draws them: titles, axis labels and legend entries.
QStringList ChartTexts(QChartView* view) {
  QStringList texts;
  for (QGraphicsItem* item : view->scene()->items()) {
    if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) texts << t->toPlainText();
    if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << t->text();
  }
  return texts;
}

class PreviewInProgram : public DRGInProgram {
 protected:
  void SetUp() override {
    DRGInProgram::SetUp();
    main->resize(1280, 900);
    main->show();
    Action("tbrDRG")->trigger();
    drg = Window();
    ASSERT_NE(drg, nullptr);
  }
  static void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }
  // A ramp from f0 to f1 MHz in steps of `step` MHz, one step per `interval` µs both ways, running both ways.
  void Ramp(const QString& f0, const QString& f1, const QString& step, const QString& interval) {
    Type(drg->txtLSSweepFreq0, f0);
    Type(drg->txtLSSweepFreq1, f1);
    Type(drg->txtLSRisingDFW0, step);
    Type(drg->txtLSFallingDFW1, step);
    Type(drg->txtLSRisingRR, interval);
    Type(drg->txtLSFallingRR, interval);
    QTest::mouseClick(drg->optBiDir, Qt::LeftButton);
  }
  frmRampPreview* OpenPreview() {
    QTest::mouseClick(drg->cmdRampPreview, Qt::LeftButton);
    Flush();
    return drg->RampPreviewWindow();
  }
  static QChartView* View(frmRampPreview* p) { return qobject_cast<QChartView*>(p->chvRamp); }
  void ClickControlBit(const char* name) {
    auto* control = qobject_cast<QWidget*>(FindForm("frmControl"));
    ASSERT_NE(control, nullptr);
    auto* box = control->findChild<QCheckBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    Flush();
  }
  frmDRG* drg = nullptr;
};

// At the size it opens with, in a light and a dark palette, every figure of the table and every text of the chart
// shows in full; the image export is a picture of its own, large enough for a report.
TEST_F(PreviewInProgram, EverythingReadableAtTheOpeningSizeAndExportedLarge) {
  ClickControlBit("chkEnLinSweep");  // running, so that both sweeps are selected: the longest legend
  Ramp("10", "20", "0.1", "1");
  for (const QPalette& pal : {LightPalette(), DarkPalette()}) {
    ScopedAppPalette palette(pal);
    frmRampPreview* p = OpenPreview();
    ASSERT_NE(p, nullptr);
    QTableWidget* t = p->tblFigures;
    ASSERT_GT(t->rowCount(), 3);
    const QRect shown = p->rect();
    EXPECT_TRUE(shown.contains(QRect(t->mapTo(p, QPoint(0, 0)), t->size()))) << "the table lies inside the window";
    for (int r = 0; r < t->rowCount(); ++r)
      for (int c = 0; c < t->columnCount(); ++c) {
        const QModelIndex cell = t->model()->index(r, c);
        EXPECT_GE(t->visualRect(cell).width(), t->sizeHintForIndex(cell).width())
            << "squeezed: " << cell.data().toString().toStdString();
      }
    EXPECT_LE(t->horizontalHeader()->length(), t->viewport()->width()) << "every column shows";
    EXPECT_LE(t->verticalHeader()->length(), t->viewport()->height()) << "every row shows";
    QChartView* view = View(p);
    ASSERT_NE(view, nullptr);
    const QStringList texts = ChartTexts(view);
    // The legend is the label under the chart, whose layout wraps it rather than cutting names short.
    const QString legend =
        QTextDocumentFragment::fromHtml(p->lblLegend->text()).toPlainText().replace(QChar(0xA0), ' ');
    EXPECT_TRUE(legend.contains("Falling sweep (selected)")) << legend.toStdString();
    for (const QString& text : texts)
      EXPECT_FALSE(text.contains("...") || text.contains(QChar(0x2026))) << "clipped: " << text.toStdString();
    if (!qEnvironmentVariableIsEmpty("QD_SCREENSHOT_DIR")) {
      const QString name = pal.color(QPalette::Window).lightness() < 128 ? "dark" : "light";
      mdiMain::SubWindowOf(p)->grab().save(qEnvironmentVariable("QD_SCREENSHOT_DIR") + "/preview_default_" + name +
                                           ".png");
    }
    mdiMain::SubWindowOf(p)->close();
    Flush();
  }
  frmRampPreview* p = OpenPreview();
  QTemporaryDir dir;
  const QString png = dir.filePath("ramp.png");
  ASSERT_TRUE(p->WriteImage(png.toStdString()));
  const QImage image(png);
  EXPECT_GE(image.width(), 1600);
  EXPECT_GE(image.height(), 900);
  const QString dirShots = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (!dirShots.isEmpty()) QFile::copy(png, dirShots + "/preview_export.png");
}

// A ramp that does not run says so and where to turn it on; the modulus words are not drawn as a ramp.
TEST_F(PreviewInProgram, SaysWhenNoRampRuns) {
  Ramp("10", "20", "0.1", "1");
  frmRampPreview* p = OpenPreview();
  ASSERT_NE(p, nullptr);
  QChart* chart = View(p)->chart();
  // The program starts with the ramp generator off.
  EXPECT_TRUE(p->lblStatus->isVisible());
  EXPECT_TRUE(p->lblStatus->text().contains("ramp generator is off")) << p->lblStatus->text().toStdString();
  EXPECT_TRUE(p->lblStatus->text().contains("Enable Digital Ramp Generator"));
  EXPECT_TRUE(chart->title().startsWith("Would run")) << chart->title().toStdString();
  EXPECT_FALSE(chart->series().isEmpty());

  ClickControlBit("chkEnLinSweep");
  EXPECT_FALSE(p->lblStatus->isVisible());
  EXPECT_TRUE(chart->title().startsWith("Frequency ramp")) << chart->title().toStdString();

  ClickControlBit("chkEnProgModulus");
  EXPECT_TRUE(p->lblStatus->isVisible());
  EXPECT_TRUE(p->lblStatus->text().contains("registers 6 and 7 now hold the modulus words"));
  EXPECT_TRUE(chart->series().isEmpty()) << "no ramp drawn from the modulus words";
  EXPECT_FALSE(p->tblFigures->isVisible());
  EXPECT_FALSE(p->lblWarnings->isVisible());
  EXPECT_FALSE(p->cmdExportImage->isVisible());

  ClickControlBit("chkEnProgModulus");
  EXPECT_FALSE(p->lblStatus->isVisible());
  EXPECT_FALSE(chart->series().isEmpty());
}

// The time axis reads in the unit the sweep's length asks for, its labels without exponents.
TEST_F(PreviewInProgram, TimeAxisUnitFollowsTheSweep) {
  const struct {
    const char *step, *interval, *unit;
  } cases[] = {{"5", "0.004", "ns"}, {"1", "1", "µs"}, {"0.01", "10", "ms"}, {"0.0001", "262", "s"}};
  frmRampPreview* p = nullptr;
  for (const auto& c : cases) {
    Ramp("0", "10", c.step, c.interval);
    if (!p) p = OpenPreview();
    ASSERT_NE(p, nullptr);
    auto* x = qobject_cast<QValueAxis*>(View(p)->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->titleText(), QString("Time (%1)").arg(QString::fromUtf8(c.unit))) << c.step;
    for (const double v : {x->min(), (x->min() + x->max()) / 2, x->max()}) {
      const QString label = QString::asprintf(x->labelFormat().toLatin1().constData(), v);
      EXPECT_FALSE(label.contains('e') || label.contains('E')) << label.toStdString() << " for " << c.unit;
    }
    EXPECT_LT(x->max(), 1e4) << "a unit large enough for the range, " << c.unit;
  }
}

// Renders the window in each mode and the preview of a frequency and a phase ramp (QD_SCREENSHOT_DIR).
TEST_F(DRGInProgram, Screenshots) {
  const QString dir = qEnvironmentVariable("QD_SCREENSHOT_DIR");
  if (dir.isEmpty()) GTEST_SKIP() << "QD_SCREENSHOT_DIR not set";
  QDir().mkpath(dir);
  main->resize(1500, 1000);
  main->show();
  Action("tbrDRG")->trigger();
  frmDRG* win = Window();
  ASSERT_NE(win, nullptr);
  const std::pair<const char*, std::string> modes[] = {{"mode1", std::string(20, '0') + "1" + std::string(11, '0')},
                                                       {"mode0", std::string(32, '0')},
                                                       {"mode3", std::string(15, '0') + "1" + std::string(16, '0')},
                                                       {"mode2", std::string(3, '0') + "1" + std::string(28, '0')}};
  for (const auto& [name, reg0] : modes) {
    SetReg(0, reg0);
    win->RefreshFormVals();
    QTest::qWait(50);
    ASSERT_TRUE(mdiMain::SubWindowOf(win)->grab().save(dir + "/drg_" + name + ".png"));
  }
  SetReg(0, modes[0].second);
  SetReg(6, "0000101000111101011100001010010000000000000000000000000000000000");
  win->RefreshFormVals();
  auto type = [](QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  type(win->txtLSSweepFreq0, "10");
  type(win->txtLSSweepFreq1, "40");
  type(win->txtLSRisingDFW0, "3.3");
  type(win->txtLSFallingDFW1, "7.5");
  type(win->txtLSRisingRR, "2");
  type(win->txtLSFallingRR, "1");
  QTest::mouseClick(win->optBiDir, Qt::LeftButton);
  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  frmRampPreview* p = win->RampPreviewWindow();
  ASSERT_NE(p, nullptr);
  mdiMain::SubWindowOf(p)->resize(980, 460);
  QTest::qWait(50);
  ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/preview_frequency.png"));
  SetReg(6, std::string(64, '0'));
  SetReg(7, std::string(64, '0'));
  win->lstLSDest->setCurrentRow(1);
  type(win->txtLSSweepPhase0, "10");
  type(win->txtLSSweepPhase1, "270");
  type(win->txtLSRisingDPW0, "20");
  type(win->txtLSFallingDPW1, "45");
  QTest::mouseClick(win->chkLSNoDwell, Qt::LeftButton, {}, QPoint(8, win->chkLSNoDwell->height() / 2));
  QTest::mouseClick(win->optSweepUp, Qt::LeftButton);
  QTest::qWait(50);
  ASSERT_TRUE(mdiMain::SubWindowOf(p)->grab().save(dir + "/preview_phase.png"));
  ASSERT_TRUE(main->grab().save(dir + "/main.png"));
  OnModalDialog<frmEditDRGRampRate>([dir](frmEditDRGRampRate& d) {
    d.grab().save(dir + "/ramp_rate_editor.png");
    d.CancelButton->click();
  });
  QTest::mouseDClick(win->txtLSRisingRR, Qt::LeftButton);
}

}  // namespace
