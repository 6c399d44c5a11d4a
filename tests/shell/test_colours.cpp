// Hand-set colours: the contrast measure, the shade that keeps a hue readable, and colours that follow the
// application's palette when the desktop switches between light and dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/gui/Colours.h"
#include "tests/common/DarkPalette.h"
#include "widgets/gui/Graying.h"

namespace {

TEST(Colours, StoredColoursAndContrast) {
  EXPECT_EQ(FromBGR(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(FromBGR(0x004000), QColor(0, 64, 0));
  EXPECT_EQ(FromBGR(0xC00000), QColor(0, 0, 192));
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(255, 0, 0), Qt::white), 4.0, 0.01);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor(90, 90, 90), QColor(90, 90, 90)), 1.0);
}

// A tone that stands out already is kept; one that does not keeps its hue and moves away from the background just
// far enough.
TEST(Colours, ReadableShadeKeepsTheHue) {
  struct Case {
    QColor tone, background;
    bool kept;
  };
  const QColor light(239, 239, 239), white(255, 255, 255), dark(53, 53, 53), darkBase(35, 35, 35);
  for (const Case& c :
       {Case{QColor(255, 0, 0), white, false}, Case{QColor(255, 0, 0), light, false},
        Case{QColor(0, 128, 0), white, true}, Case{QColor(190, 0, 0), light, true},
        Case{QColor(190, 0, 0), dark, false}, Case{QColor(0, 0, 192), darkBase, false},
        Case{QColor(192, 192, 0), white, false}, Case{QColor(255, 128, 0), light, false},
        Case{QColor(255, 128, 0), QColor(48, 140, 198), false}, Case{QColor(100, 100, 100), dark, false}}) {
    const std::string what = c.tone.name().toStdString() + " on " + c.background.name().toStdString();
    const QColor shade = ReadableOn(c.tone, c.background);
    EXPECT_GE(ContrastRatio(shade, c.background), kMinTextContrast) << what;
    EXPECT_EQ(shade == c.tone, c.kept) << what;
    if (c.tone.hslHue() >= 0) {
      EXPECT_NEAR(shade.hslHue(), c.tone.hslHue(), 3) << what;
    }
    // Just far enough: half-way back toward the tone no longer stands out.
    if (!c.kept) {
      const QColor between((shade.red() + c.tone.red()) / 2, (shade.green() + c.tone.green()) / 2,
                           (shade.blue() + c.tone.blue()) / 2);
      EXPECT_LT(ContrastRatio(between, c.background), kMinTextContrast) << what;
    }
  }
}

// Widgets coloured by hand inside a window whose own palette is set, while the application switches palettes.
TEST(Colours, HandColoursFollowThePaletteAtRunTime) {
  ScopedAppPalette start(LightPalette());
  QWidget window;
  QPalette framed;
  framed.setColor(QPalette::Window, QColor(200, 220, 255));
  auto* group = new QWidget(&window);
  group->setPalette(framed);
  auto* box = new QLineEdit("100", group);
  auto* label = new QLabel("MHz", group);
  auto* lay = new QVBoxLayout(group);
  lay->addWidget(box);
  lay->addWidget(label);
  window.show();
  SetTextTone(box, QColor(190, 0, 0));
  SetTextTone(label, QColor(255, 128, 0));
  auto text = [](QWidget* w) { return w->palette().color(w->foregroundRole()); };
  auto back = [](QWidget* w) { return w->palette().color(w->backgroundRole()); };

  for (const QPalette& pal : {DarkPalette(), LightPalette(), DarkPalette()}) {
    QApplication::setPalette(pal);
    QApplication::processEvents();
    const std::string which = pal.color(QPalette::Window).name().toStdString();
    EXPECT_EQ(back(box), pal.color(QPalette::Base)) << which;
    EXPECT_GE(ContrastRatio(text(box), back(box)), kMinTextContrast) << which;
    EXPECT_EQ(back(label), QColor(200, 220, 255)) << "the group's own colour still reaches the label " << which;
    EXPECT_GE(ContrastRatio(text(label), back(label)), kMinTextContrast) << which;
  }
  // Graying after a tone wins, and its colours follow the palette too; lifting it brings back the inherited ones.
  SetGrayed(box, true);
  EXPECT_EQ(box->palette().color(QPalette::Base), DarkPalette().color(QPalette::Button));
  QApplication::setPalette(LightPalette());
  QApplication::processEvents();
  EXPECT_EQ(box->palette().color(QPalette::Base), LightPalette().color(QPalette::Button));
  EXPECT_EQ(box->palette().color(QPalette::Text), LightPalette().color(QPalette::Disabled, QPalette::Text));
  SetGrayed(box, false);
  SetTextTone(label, std::nullopt);
  EXPECT_EQ(text(box), LightPalette().color(QPalette::Text));
  EXPECT_EQ(text(label), LightPalette().color(QPalette::WindowText));
  QApplication::setPalette(DarkPalette());
  QApplication::processEvents();
  EXPECT_EQ(text(box), DarkPalette().color(QPalette::Text));
}

}  // namespace
