#include "drg/frmRampPreview.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "board/cQD4107EvalBd.h"
#include "chip/PanelRegs.h"
#include "chip/mEvalBoard.h"
#include "drg/frmDRG.h"
#include "drg/gui/ChartLegend.h"
#include "drg/gui/RampChartLoader.h"
#include "widgets/gui/GrowingContent.h"
#include "widgets/gui/WindowBoard.h"

namespace {
const char* const kDirections[] = {"Stop", "Up", "Down", "Bi-Dir"};
const QColor kRise(0, 90, 180);
const QColor kFall(200, 80, 0);
const QColor kHold(110, 110, 110);

bool Marked(RampSegmentKind kind, int direction) {
  if (kind == RampSegmentKind::Rising) return direction == 1 || direction == 3;
  if (kind == RampSegmentKind::Falling) return direction == 2 || direction == 3;
  return false;
}

QString SegmentName(RampSegmentKind kind) {
  switch (kind) {
    case RampSegmentKind::Rising:
      return "Rising sweep";
    case RampSegmentKind::Falling:
      return "Falling sweep";
    case RampSegmentKind::Dwell:
      return "Dwell";
    case RampSegmentKind::Return:
      return "No-dwell return";
  }
  return {};
}

constexpr int kRampMode = 1;
constexpr int kModulusMode = 2;

QPen SegmentPen(RampSegmentKind kind, bool marked, int direction, bool dark) {
  const QColor c = kind == RampSegmentKind::Rising ? kRise : kind == RampSegmentKind::Falling ? kFall : kHold;
  // The segments the direction does not select stand back: lighter on the light chart; on the dark one the
  // selected ones are the lighter, and every colour is lifted as far as it needs to be read there.
  QPen pen(dark ? ReadableOn(marked ? c.lighter(150) : c, kDarkChartBackground, kMinMarkContrast)
                : (marked ? c : c.lighter(direction == 0 ? 100 : 150)));
  pen.setWidthF(marked ? 3.0 : 1.5);
  if (kind == RampSegmentKind::Return || kind == RampSegmentKind::Dwell) pen.setStyle(Qt::DashLine);
  return pen;
}

// The unit the time axis reads in for a curve that ends at `tMaxUs`: the largest of ns, µs, ms and s in which it
// reaches 1, so that the labels need no exponent.
struct TimeUnit {
  const char* name;
  double perUs;  // units per microsecond
};
TimeUnit TimeUnitFor(double tMaxUs) {
  if (tMaxUs < 1) return {"ns", 1e3};
  if (tMaxUs < 1e3) return {"µs", 1};
  if (tMaxUs < 1e6) return {"ms", 1e-3};
  return {"s", 1e-6};
}

// The curve, one line per segment, with axes that hold it: a curve that stays at or above zero is not padded below
// it. `status` goes in front of the title when the ramp does not run as drawn.
RampChartFigure Figure(const RampPreview& preview, const QPalette& palette, const QString& status) {
  const RampSetup& s = preview.setup;
  const int dir = s.direction;
  RampChartFigure f;
  f.dark = WantsDarkChart(palette);
  f.title = status + QString("%1 ramp, direction: %2%3")
                         .arg(s.phase ? "Phase" : "Frequency", kDirections[dir],
                              s.noDwell ? ", no dwell" : (s.stateTrigger ? ", sweep and repeat" : ""));
  double tMax = 0;
  for (const RampSegment& seg : preview.curve)
    for (const RampPoint& p : seg.points) tMax = std::max(tMax, p.t);
  const TimeUnit unit = TimeUnitFor(tMax);
  f.xTitle = QString("Time (%1)").arg(unit.name);
  f.yTitle = s.phase ? "Phase (Deg)" : "Frequency (MHz)";
  double vMin = 0, vMax = 0;
  bool first = true;
  QSet<QString> named;
  for (const RampSegment& seg : preview.curve) {
    RampChartCurve curve;
    for (const RampPoint& p : seg.points) {
      curve.points.append(QPointF(p.t * unit.perUs, p.v));
      vMin = first ? p.v : std::min(vMin, p.v);
      vMax = first ? p.v : std::max(vMax, p.v);
      first = false;
    }
    const bool marked = Marked(seg.kind, dir);
    curve.pen = SegmentPen(seg.kind, marked, dir, f.dark);
    curve.name = SegmentName(seg.kind) + (marked ? " (selected)" : "");
    // One legend entry per kind of segment.
    curve.inLegend = !named.contains(curve.name);
    named.insert(curve.name);
    f.curves.append(curve);
  }
  const double span = vMax - vMin;
  const double pad = span > 0 ? span * 0.05 : (vMax != 0 ? std::abs(vMax) * 0.05 : 1);
  f.yMin = vMin >= 0 ? std::max(0.0, vMin - pad) : vMin - pad;
  f.yMax = vMax + pad;
  f.xMin = 0;
  f.xMax = tMax > 0 ? tMax * unit.perUs : 1;
  return f;
}

// Why the ramp drawn does not run, by operating mode (0 none, 1 ramp generator, 2 programmable modulus, 3 direct
// switch); empty in the ramp generator's mode.
QString ModeStatus(int mode) {
  const QString where = " (Control window, \"Operating Mode\")";
  switch (mode) {
    case 0:
      return "The ramp generator is off, so nothing sweeps: turn on \"Enable Digital Ramp Generator\"" + where +
             ". The curve shows what would run.";
    case 2:
      return "Programmable modulus is on: registers 6 and 7 now hold the modulus words (base tuning word, modulus "
             "limit and step), not a ramp, and no ramp runs. Turn off \"Enable Programable Modulus\"" +
             where + " to use the ramp generator.";
    case 3:
      return "Direct switch mode is on: the chip plays the profiles and no ramp runs. Turn off \"Enable Direct Switch "
             "Mode\"" +
             where + " to use the ramp generator. The curve shows what would run.";
    default:
      return {};
  }
}
}  // namespace

frmRampPreview::frmRampPreview(frmDRG& drg, QWidget* parent) : QWidget(parent) {
  setObjectName("frmRampPreview");
  setWindowTitle("Ramp Preview");
  CreateChart();

  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setWordWrap(true);
  QFont bold = lblStatus->font();
  bold.setBold(true);
  lblStatus->setFont(bold);
  SetTextTone(lblStatus, QColor(190, 0, 0));
  lblDirection = new QLabel(this);
  lblDirection->setObjectName("lblDirection");
  lblDirection->setFont(bold);
  lblLegend = MakeChartLegend(this);
  tblFigures = new QTableWidget(0, 3, this);
  tblFigures->setObjectName("tblFigures");
  tblFigures->setHorizontalHeaderLabels({"", "Rising", "Falling"});
  tblFigures->horizontalHeaderItem(1)->setToolTip(
      "The sweep from limit 0 up to limit 1, by the rising step size and interval");
  tblFigures->horizontalHeaderItem(2)->setToolTip(
      "The sweep from limit 1 down to limit 0, by the falling step size and interval");
  tblFigures->verticalHeader()->hide();
  tblFigures->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblFigures->setSelectionMode(QAbstractItemView::NoSelection);
  tblFigures->setFocusPolicy(Qt::NoFocus);
  // FitTableToContents sizes the columns: a figure that spans both sweep columns counts too.
  tblFigures->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tblFigures->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  tblFigures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblFigures->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblFigures->setShowGrid(false);
  tblFigures->setAlternatingRowColors(true);
  lblWarnings = new QLabel(this);
  lblWarnings->setObjectName("lblWarnings");
  lblWarnings->setWordWrap(true);
  lblWarnings->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetTextTone(lblWarnings, QColor(190, 0, 0));
  cmdExportCsv = new QPushButton("Export CSV...", this);
  cmdExportCsv->setObjectName("cmdExportCsv");
  cmdExportImage = new QPushButton("Export Image...", this);
  cmdExportImage->setObjectName("cmdExportImage");
  for (QPushButton* b : {cmdExportCsv, cmdExportImage}) b->setAutoDefault(true);

  LayOut();
  FollowGrowingContent(this);

  connect(cmdExportCsv, &QPushButton::clicked, this, &frmRampPreview::ExportCsv);
  connect(cmdExportImage, &QPushButton::clicked, this, &frmRampPreview::ExportImage);
  connect(&drg, &frmDRG::RampChanged, this, &frmRampPreview::Recompute);
  Recompute();
}

void frmRampPreview::LayOut() {
  // One column, each part in a row of its own at the size of its contents: the chart (taking what is left), its
  // legend, the figures, the warnings and the buttons. Nothing sits beside the table, so nothing is drawn over it
  // when it grows.
  auto* figures = new QHBoxLayout;
  figures->addWidget(tblFigures);
  figures->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdExportCsv);
  buttons->addWidget(cmdExportImage);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(lblStatus);
  lay->addWidget(chvRamp ? chvRamp : lblNoChart, 1);
  lay->addWidget(lblLegend);
  lay->addWidget(lblDirection);
  lay->addLayout(figures);
  lay->addWidget(lblWarnings);
  lay->addLayout(buttons);
}

void frmRampPreview::Recompute() {
  const int profile = BoardActiveProfile();
  mode_ = GetOpMode(GetNewReg(0));
  preview_ = ComputeRampPreview(
      RampSetupFromRegs(GetNewReg(0), GetNewReg(6), GetNewReg(7), GetNewReg(8), BoardSysClk(), profile));
  const QString status = ModeStatus(mode_);
  lblStatus->setText(status);
  lblStatus->setVisible(!status.isEmpty());
  Redraw();
  FillFigures();
}

void frmRampPreview::CreateChart() {
  const RampChartLoad load = ProgramRampChart();
  if (load.factory) {
    chart_ = load.factory(this);
    chvRamp = chart_->Widget();
    chvRamp->setObjectName("chvRamp");
    return;
  }
  lblNoChart = new QLabel("The ramp curve cannot be drawn: " + load.error, this);
  lblNoChart->setObjectName("lblNoChart");
  lblNoChart->setAlignment(Qt::AlignCenter);
  lblNoChart->setWordWrap(true);
  lblNoChart->setMinimumSize(360, 260);
  notifier().MsgBox(
      "The ramp chart could not be loaded, so the curve is not drawn; the figures and the CSV export "
      "work without it.\n\n" +
          load.error.toStdString(),
      "Ramp Preview", MsgIcon::Warning);
}

bool frmRampPreview::RampDrawn() const { return mode_ != kModulusMode; }

void frmRampPreview::Redraw() {
  RampChartFigure figure;
  if (RampDrawn()) {
    figure = Figure(preview_, palette(), mode_ == kRampMode ? QString() : "Would run (not running): ");
  } else {
    figure.dark = WantsDarkChart(palette());
    figure.title = "No ramp: registers 6 and 7 hold the programmable modulus words";
    figure.xTitle = "Time (µs)";
    figure.yTitle = "Frequency (MHz)";
  }
  figure.legend = false;
  lblLegend->setText(ChartLegendHtml(figure));
  lblLegend->setVisible(chart_ && !figure.curves.isEmpty());
  if (chart_) chart_->Show(figure);
}

void frmRampPreview::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The desktop switching between light and dark: the chart follows with the window.
  if (event->type() == QEvent::PaletteChange) Redraw();
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitTableToContents();
}

void frmRampPreview::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Polished now: the fonts the table is drawn in are final.
  FitTableToContents();
}

void frmRampPreview::FillFigures() {
  const bool drawn = RampDrawn();
  // The modulus words are no ramp: no figures, warnings or exports made from them.
  for (QWidget* w : std::initializer_list<QWidget*>{lblDirection, tblFigures, cmdExportCsv, cmdExportImage})
    w->setVisible(drawn);
  lblDirection->setText(QString("Direction: %1").arg(kDirections[preview_.setup.direction]));
  const auto rows = RampFigureRows(preview_);
  tblFigures->clearSpans();
  tblFigures->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const QString tip = QString::fromStdString(rows[r].tip);
    for (int c = 0; c < 3; ++c) {
      const std::string& text = c == 0 ? rows[r].label : (c == 1 ? rows[r].up : rows[r].down);
      auto* item = new QTableWidgetItem(QString::fromStdString(text));
      item->setToolTip(tip);
      tblFigures->setItem(r, c, item);
    }
    if (rows[r].down.empty()) tblFigures->setSpan(r, 1, 1, 2);
  }
  FitTableToContents();
  QStringList warnings;
  if (drawn)
    for (const std::string& w : preview_.warnings) warnings << QString::fromStdString(w);
  lblWarnings->setText(warnings.join("\n"));
  lblWarnings->setVisible(!warnings.isEmpty());
}

void frmRampPreview::FitTableToContents() {
  QTableWidget* t = tblFigures;
  QHeaderView* header = t->horizontalHeader();
  // Widths from every cell, not only those the viewport shows now, and the header's.
  std::vector<int> widths;
  for (int c = 0; c < t->columnCount(); ++c) {
    int w = header->sectionSizeHint(c);
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->columnSpan(r, c) == 1) w = std::max(w, t->sizeHintForIndex(t->model()->index(r, c)).width());
    widths.push_back(w);
  }
  // A figure of both sweeps spans their two columns; the second one takes what the span still lacks.
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->columnSpan(r, 1) == 2)
      widths[2] = std::max(widths[2], t->sizeHintForIndex(t->model()->index(r, 1)).width() - widths[1]);
  for (int c = 0; c < t->columnCount(); ++c) header->resizeSection(c, widths[static_cast<size_t>(c)]);
  t->resizeRowsToContents();
  const int frame = 2 * t->frameWidth();
  t->setFixedSize(header->length() + frame, header->sizeHint().height() + t->verticalHeader()->length() + frame);
}

bool frmRampPreview::ExportCsv() {
  const auto path = notifier().SaveFileDialog(
      {"Export Ramp Curve", G().gLoadSavePath, "ramp.csv", "CSV Files (*.csv);;All Files (*)", "csv"});
  return path && !path->empty() && WriteCsv(*path);
}

bool frmRampPreview::ExportImage() {
  const auto path = notifier().SaveFileDialog(
      {"Export Ramp Figure", G().gLoadSavePath, "ramp.png", "PNG Images (*.png);;SVG Images (*.svg)", "png"});
  return path && !path->empty() && WriteImage(*path);
}

bool frmRampPreview::WriteCsv(const std::string& path) {
  QFile f(QString::fromStdString(path));
  const QByteArray data = QByteArray::fromStdString(RampCurveCsv(preview_));
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush()) return true;
  notifier().MsgBox("The ramp curve could not be written to " + path + ".", "Export Ramp Curve", MsgIcon::Warning);
  return false;
}

bool frmRampPreview::WriteImage(const std::string& path) {
  if (!chart_) {
    notifier().MsgBox("The ramp figure could not be written to " + path + ": the ramp chart is not loaded.",
                      "Export Ramp Figure", MsgIcon::Warning);
    return false;
  }
  const QString file = QString::fromStdString(path);
  const bool ok = file.endsWith(".svg", Qt::CaseInsensitive)
                      ? chart_->WriteSvg(file, "Ramp Preview", kChartExportSize)
                      : chart_->Picture(kChartExportSize, kChartExportScale).save(file, "PNG");
  if (!ok)
    notifier().MsgBox("The ramp figure could not be written to " + path + ".", "Export Ramp Figure", MsgIcon::Warning);
  return ok;
}
