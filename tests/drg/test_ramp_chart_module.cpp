// The ramp chart as a module loaded on first use: the module built beside the program loads and draws, and a
// preview opened without it keeps its figures, warnings and CSV export and says why the curve is missing.
#include <QChartView>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "drg/chart/RampChartView.h"
#include "drg/frmRampPreview.h"
#include "drg/gui/RampChartLoader.h"
#include "tests/drg/DRGWindowTest.h"
#include "widgets/gui/EntryField.h"

namespace {

// Where the program in the build tree looks first is where the build puts the module.
TEST(RampChartModule, TheBuiltModuleLoadsAndDraws) {
  // Existence is checked before loading, so that a module built into the wrong folder fails
  // differently from one that is there but does not load.
  const QString path = RampChartModulePaths(QD_PROGRAM_FOLDER).first();
  ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
  // A load yields either a factory or an error text; the text is printed if the factory is null.
  const RampChartLoad load = LoadRampChartModule(path);
  ASSERT_NE(load.factory, nullptr) << load.error.toStdString();
  QWidget host;
  RampChart* chart = load.factory(&host);
  ASSERT_NE(chart, nullptr);
  // A fixed size, compared again at the end, because the SVG and the picture are asked for at
  // another size.
  chart->Widget()->resize(480, 320);
  // The same colour is looked for as pixels and, in the SVG, as #00c800 (200 is C8h).
  const QColor green(0, 200, 0);
  RampChartFigure f;
  f.title = "Drawn by the module";
  f.xMax = 10;
  f.yMax = 10;
  // The pen is 5 wide so that the inside of the line has pixels of exactly this green, even where
  // its edges blend into the background. The counts below compare colours for equality.
  f.curves = {{"Rising sweep", {{0, 0}, {5, 5}, {10, 10}}, QPen(green, 5), true}};
  chart->Show(f);

  const QImage image = chart->Widget()->grab().toImage();
  int onCurve = 0;
  // Counts the pixels of the pen's colour over the whole widget. A chart that loads but draws
  // nothing gives 0.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) onCurve += QColor(image.pixel(x, y)) == green;
  EXPECT_GT(onCurve, 200) << "the curve is drawn in its pen";

  QTemporaryDir dir;
  const QString svg = dir.filePath("ramp.svg");
  // 1000 x 620 differs from the widget's 480 x 320, so the viewBox tells which of the two sizes
  // was used.
  ASSERT_TRUE(chart->WriteSvg(svg, "Ramp Preview", QSize(1000, 620)));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<title>Ramp Preview</title>"));
  EXPECT_TRUE(text.contains("#00c800")) << "the curve's colour";
  EXPECT_TRUE(text.contains("viewBox=\"0 0 1000 620\"")) << "at the size asked for, not the widget's";
  // The folder is missing, and the failure must come back as false.
  EXPECT_FALSE(chart->WriteSvg(dir.filePath("missing/dir/ramp.svg"), "Ramp Preview", QSize(1000, 620)));
  // The second argument scales the pixels: 1000 x 620 at 2 gives 2000 x 1240.
  const QImage picture = chart->Picture(QSize(1000, 620), 2);
  EXPECT_EQ(picture.size(), QSize(2000, 1240));
  int inPicture = 0;
  // Every second pixel in both directions is enough here: that is still 620000 samples, and the
  // line is wider than the gap between them.
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2) inPicture += QColor(picture.pixel(x, y)) == green;
  EXPECT_GT(inPicture, 200) << "the picture holds the figure shown";
  EXPECT_EQ(chart->Widget()->size(), QSize(480, 320)) << "the chart shown keeps its size";
}

// The texts the chart shows (axis labels and titles), as drawn in its scene.
QStringList ShownTexts(QWidget* chart) {
  QStringList texts;
  // The widget passed in must be a QChartView, since the result of the cast is used unchecked.
  // Items are told apart by type() because QGraphicsItem is no QObject. Hidden items are skipped,
  // so a label counts as gone once it is no longer seen.
  for (QGraphicsItem* item : qobject_cast<QChartView*>(chart)->scene()->items())
    if (item->type() == QGraphicsTextItem::Type && item->isVisible())
      texts << static_cast<QGraphicsTextItem*>(item)->toPlainText();
  return texts;
}

// A figure of another range replaces the axis labels of the one before instead of drawing over them.
TEST(RampChartModule, ANewFigureLeavesNoOldLabels) {
  // The host is shown and events are processed after each figure, so that the labels are laid out
  // before they are read.
  QWidget host;
  host.resize(480, 320);
  RampChart* chart = CreateRampChartView(&host);
  chart->Widget()->resize(480, 320);
  host.show();
  RampChartFigure f;
  // %.6g drops trailing zeros, so the labels read 0.4 and 88 and can be compared as whole texts.
  f.xFormat = f.yFormat = "%.6g";
  f.xMax = 10;
  f.yMax = 1;
  f.curves = {{"Rising sweep", {{0, 0}, {10, 1}}, QPen(Qt::blue), true}};
  chart->Show(f);
  QCoreApplication::processEvents();
  // The old label has to be there first; otherwise its absence after the second figure would say
  // nothing.
  ASSERT_TRUE(ShownTexts(chart->Widget()).contains("0.4"));
  // Only the y range and the curve change. No tick between 78 and 88 can read 0.4, and neither can
  // one of the x axis if its ticks stay as they were, so a 0.4 still found is left over from the
  // first figure.
  f.yMin = 78;
  f.yMax = 88;
  f.curves = {{"Rising sweep", {{0, 78}, {10, 88}}, QPen(Qt::blue), true}};
  chart->Show(f);
  QCoreApplication::processEvents();
  const QStringList texts = ShownTexts(chart->Widget());
  EXPECT_TRUE(texts.contains("88"));
  EXPECT_FALSE(texts.contains("0.4")) << texts.join(" ").toStdString();
}

// Covers two ways to fail: a path where nothing exists, and a file that exists but holds 4096
// letters instead of a library. Both must give a null factory and an error naming the path tried.
TEST(RampChartModule, WhatDoesNotLoadIsNamed) {
  QTemporaryDir dir;
  const QString notElf = dir.filePath("libqd4107rampchart.so");
  QFile f(notElf);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4096, 'x'));
  // Closed before the load, so that the bytes are on disk and not still in the buffer.
  f.close();
  for (const QString& path : {dir.filePath("none/libqd4107rampchart.so"), notElf}) {
    const RampChartLoad load = LoadRampChartModule(path);
    EXPECT_EQ(load.factory, nullptr) << path.toStdString();
    EXPECT_TRUE(load.error.contains(path)) << load.error.toStdString();
  }
}

// The program's own search: the tests run where no module is, beside them or in a library folder above.
class PreviewWithoutModule : public DRGWindowTest {
 protected:
  // A null source makes the preview fall back on the program's own search. The source replaced is
  // kept and put back in the destructor, because it is shared with the tests that run later in the
  // same process.
  PreviewWithoutModule() : DRGWindowTest({11}), builtIn_(SetRampChartSource(nullptr)) {}
  ~PreviewWithoutModule() override { SetRampChartSource(builtIn_); }

 private:
  RampChartSource builtIn_;
};

TEST_F(PreviewWithoutModule, FiguresWarningsAndCsvStayAndTheReasonIsShown) {
  // The same search the preview makes, done here first to get its error text. The label and the
  // message box are both compared with it below.
  const RampChartLoad load = ProgramRampChart();
  ASSERT_EQ(load.factory, nullptr);
  EXPECT_TRUE(load.error.contains(QCoreApplication::applicationDirPath())) << "names where it looked";

  QTest::mouseClick(win->cmdRampPreview, Qt::LeftButton);
  frmRampPreview* p = win->RampPreviewWindow();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  // Without a factory the preview has no chart view and holds a label in its place.
  EXPECT_EQ(p->chvRamp, nullptr);
  ASSERT_NE(p->lblNoChart, nullptr);
  EXPECT_TRUE(p->lblNoChart->isVisible());
  EXPECT_TRUE(p->lblNoChart->text().contains(load.error));
  ASSERT_EQ(notes.boxes.size(), 1u) << "the notifier reports why";
  EXPECT_NE(notes.boxes[0].text.find(load.error.toStdString()), std::string::npos);
  EXPECT_FALSE(p->lblWarnings->text().isEmpty()) << "all zero: nothing moves";

  // 100 MHz in steps of 1 MHz is 1717986918 / 17179869 words: 100 whole steps and 18 words left,
  // so 101 steps. The figures do not need the chart.
  TypeEnter(win->txtLSSweepFreq1, "100");
  TypeEnter(win->txtLSRisingDFW0, "1");
  TypeEnter(win->txtLSRisingRR, "1");
  EXPECT_EQ(p->tblFigures->item(0, 1)->text(), "101") << "the figures follow the fields";

  QTemporaryDir dir;
  const std::string csv = dir.filePath("ramp.csv").toStdString();
  const std::string png = dir.filePath("ramp.png").toStdString();
  notes.fileAnswers = {csv, png};
  QTest::mouseClick(p->cmdExportCsv, Qt::LeftButton);
  EXPECT_GT(QFile(QString::fromStdString(csv)).size(), 0);
  // Still the one box from opening the window: the CSV export went through without a message.
  ASSERT_EQ(notes.boxes.size(), 1u);
  // The picture can only come from the chart, so this export has to leave no file behind and add a
  // second box.
  QTest::mouseClick(p->cmdExportImage, Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
  ASSERT_EQ(notes.boxes.size(), 2u) << "the image export reports the failure";
  EXPECT_EQ(notes.boxes[1].title, "Export Ramp Figure");
}

}  // namespace
