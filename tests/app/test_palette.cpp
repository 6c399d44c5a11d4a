// The colours the windows set by hand, measured through the widgets' own palettes in the running program: each
// marked text (a warning, a value) stands out from what lies behind it by kMinTextContrast, and each mark that is no
// text (a frame, a curve, a bar) by kMinMarkContrast, in the desktop's light palette, after the desktop switches to a
// dark one while the program runs, and after it switches back.
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "base/gui/Colours.h"
#include "drg/frmDRG.h"
#include "drg/frmRampPreview.h"
#include "panels/frmControl.h"
#include "panels/frmProfile.h"
#include "panels/frmSTControl.h"
#include "shell/frmAbout.h"
#include "shell/frmBusy.h"
#include "shell/frmDebug.h"
#include "shell/frmOptions.h"
#include "tests/app/StartupFixture.h"
#include "tests/common/DarkPalette.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"

namespace {

QColor Text(const QWidget* w) { return w->palette().color(w->foregroundRole()); }
QColor Back(const QWidget* w) { return w->palette().color(w->backgroundRole()); }

struct Item {
  std::string what;
  std::function<QColor()> front, behind;
  double least = kMinTextContrast;
};

// An item whose text stands on its own background.
Item OnItself(const std::string& what, const QWidget* w) {
  return {what, [w] { return Text(w); }, [w] { return Back(w); }};
}

bool IsRed(const QColor& c) { return c.hslHue() == 0 && c.hslSaturation() == 255; }

// What lies behind the ramp curves: the chart's background, at its lightest where it is a gradient (the dark theme's).
QColor ChartBack(const QChart* chart) {
  const QBrush brush = chart->backgroundBrush();
  if (!brush.gradient()) return brush.color();
  QColor lightest = brush.gradient()->stops().front().second;
  for (const auto& stop : brush.gradient()->stops())
    if (stop.second.lightness() > lightest.lightness()) lightest = stop.second;
  return lightest;
}

// The ramp curve of the least contrast against the chart.
QColor FaintestCurve(const QChart* chart) {
  const QColor back = ChartBack(chart);
  QColor faintest;
  double least = 100;
  for (QAbstractSeries* s : chart->series()) {
    const QColor c = static_cast<QLineSeries*>(s)->pen().color();
    if (const double ratio = ContrastRatio(c, back); ratio < least) {
      least = ratio;
      faintest = c;
    }
  }
  return faintest;
}

class PaletteTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    light_ = std::make_unique<ScopedAppPalette>(LightPalette());
    Boards(1);
    ASSERT_EQ(Start(), StartupResult::Running);
    main_ = mdiMain::Instance();
  }
  void TearDown() override {
    StartupFixture::TearDown();
    light_.reset();
  }

  template <typename W>
  W* Open(const char* action, const char* name) {
    main_->findChild<QAction*>(action)->trigger();
    return qobject_cast<W*>(FindForm(name));
  }

  // Every item readable in the light palette, in a dark one switched to at run time, and in the light one again.
  void ExpectReadable(const std::vector<Item>& items) {
    for (const QPalette& pal : {LightPalette(), DarkPalette(), LightPalette()}) {
      QApplication::setPalette(pal);
      QApplication::processEvents();
      const bool dark = pal.color(QPalette::Window).lightness() < 128;
      for (const Item& item : items) {
        const QColor front = item.front(), behind = item.behind();
        EXPECT_GE(ContrastRatio(front, behind), item.least)
            << item.what << (dark ? " (dark): " : " (light): ") << front.name().toStdString() << " on "
            << behind.name().toStdString();
      }
    }
  }

  std::unique_ptr<ScopedAppPalette> light_;
  mdiMain* main_ = nullptr;
};

TEST_F(PaletteTest, MarkedTextStaysReadable) {
  auto* control = qobject_cast<frmControl*>(FindForm("frmControl"));
  auto* tone = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  auto* debug = Open<frmDebug>("mnuDebug", "frmDebug");
  auto* drg = Open<frmDRG>("mnuDRG", "frmDRG");
  ASSERT_TRUE(control && tone && debug && drg);

  // Control: a current below the range and a system clock above 250 MHz.
  TypeEnter(control->txtDACOutCurrent, "0");
  control->cmbClockInputMode->setCurrentIndex(0);  // PLL on: 250 MHz times the multiplier
  // Debug: a register read from the chip, then byte 0 edited.
  QTest::mouseClick(debug->cmdReadReg, Qt::LeftButton);
  debug->txtByte[0]->setFocus();
  debug->txtByte[0]->selectAll();
  QTest::keyClicks(debug->txtByte[0], "1");
  // Single tone: an edit not yet loaded, so the LOAD frame shows.
  TypeEnter(tone->txtOutFreqST, "100");
  // DRG: the ramp preview, then the programmable modulus with M above N and both beyond 32 bits.
  QTest::mouseClick(drg->cmdRampPreview, Qt::LeftButton);
  ASSERT_NE(drg->RampPreviewWindow(), nullptr);
  QTest::mouseClick(control->chkEnProgModulus, Qt::LeftButton);
  TypeEnter(drg->txtMDivVal, "4294967298");
  TypeEnter(drg->txtNDivVal, "4294967297");
  for (QLineEdit* box : {drg->txtMDivVal, drg->txtNDivVal, drg->txtModLimit})
    ASSERT_TRUE(IsRed(Text(box))) << box->objectName().toStdString();
  ShowBusyWindow("Saving Setup");
  frmOptions options(main_);
  frmAbout about(main_);

  const QChart* chart = qobject_cast<QChartView*>(drg->RampPreviewWindow()->chvRamp)->chart();
  auto* bar = drg->lblRatioLine;
  const QWidget* tint = drg->lblReduceHilight;
  auto* flash = tone->lblLoadFlash;
  ASSERT_TRUE(tone->HasPendingEdits()) << "the LOAD frame blinks";
  ExpectReadable({
      OnItself("Control: DAC current range out of range", control->lblDACCurRange),
      OnItself("Control: system clock above 250 MHz", control->findChild<QLabel*>("lblSysClk")),
      OnItself("Debug: byte edited", debug->txtByte[0]),
      OnItself("Debug: hex of the byte edited", debug->txtHexDataByte[0]),
      OnItself("Debug: byte read", debug->txtByte[1]),
      OnItself("DRG: M above N", drg->txtMDivVal),
      OnItself("DRG: N beyond 32 bits", drg->txtNDivVal),
      OnItself("DRG: modulus limit beyond 32 bits", drg->txtModLimit),
      {"DRG: fraction bar on the reduce highlight", [bar] { return bar->palette().color(QPalette::Window); },
       [tint] { return Back(tint); }, kMinMarkContrast},
      OnItself("DRG: important message", drg->lblBubbleMsg),
      OnItself("Ramp preview: why no ramp runs", drg->RampPreviewWindow()->lblStatus),
      {"LOAD frame around the button", [flash] { return Back(flash); }, [flash] { return Back(flash->parentWidget()); },
       kMinMarkContrast},
      OnItself("Busy: message", BusyWindow()->findChild<QLabel*>("lblMessage")),
      OnItself("Options: interval mark", options.findChild<QLabel*>("lblErr0")),
      OnItself("About: system line", about.findChild<QLabel*>("lblSystem")),
      OnItself("Status bar: board", main_->findChild<QLabel*>("lblUSBStatus")),
  });
  // Out of modulus mode again (the modulus group grays): the preview draws the ramp that would run.
  QApplication::setPalette(LightPalette());
  QTest::mouseClick(control->chkEnProgModulus, Qt::LeftButton);
  ASSERT_FALSE(chart->series().isEmpty());
  ExpectReadable({
      OnItself("Ramp preview: warnings", drg->RampPreviewWindow()->lblWarnings),
      OnItself("Ramp preview: why no ramp runs", drg->RampPreviewWindow()->lblStatus),
      {"Ramp preview: the faintest curve", [chart] { return FaintestCurve(chart); },
       [chart] { return ChartBack(chart); }, kMinMarkContrast},
      {"Ramp preview: the chart's title", [chart] { return chart->titleBrush().color(); },
       [chart] { return ChartBack(chart); }},
  });
  // The ramp chart goes dark with the window, and light again.
  for (const QPalette& pal : {DarkPalette(), LightPalette()}) {
    QApplication::setPalette(pal);
    QApplication::processEvents();
    EXPECT_EQ(ChartBack(chart).lightness() < 128, pal.color(QPalette::Window).lightness() < 128);
  }
  CloseBusyWindow();
}

// The active profile's orange caption in direct switch mode, on its title band and on the window.
TEST_F(PaletteTest, ActiveProfileStaysReadable) {
  auto* control = qobject_cast<frmControl*>(FindForm("frmControl"));
  auto* profile = Open<frmProfile>("mnuProfile", "frmProfile");
  ASSERT_TRUE(control && profile);
  QTest::mouseClick(control->findChild<QCheckBox*>("chkDirectSwitchModeActive"), Qt::LeftButton);
  QRadioButton* third = profile->optProfileSel[2];
  QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(8, third->height() / 2));
  ASSERT_EQ(profile->lblProfile[2]->text(), "PROFILE 3 - ACTIVE");
  ExpectReadable({OnItself("Profile: active title", profile->lblProfile[2]),
                  OnItself("Profile: active choice", profile->optProfileSel[2])});
}

}  // namespace
