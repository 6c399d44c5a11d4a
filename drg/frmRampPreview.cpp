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

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "board/cQD4107EvalBd.h"
#include "chip/PanelRegs.h"
#include "drg/frmDRG.h"
#include "drg/gui/RampChartLoader.h"

namespace {
const char* const kDirections[] = {"Stop", "Up", "Down", "Bi-Dir"};
const QColor kRise(0, 90, 180);
const QColor kFall(200, 80, 0);
const QColor kHold(110, 110, 110);
// The lightest part of the dark chart theme's background, which the curves must stand out from.
const QColor kDarkChartBackground(0x2e, 0x30, 0x3a);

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

// A dark window gets the chart's dark theme.
bool IsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QPen SegmentPen(RampSegmentKind kind, bool marked, int direction, bool dark) {
  const QColor c = kind == RampSegmentKind::Rising ? kRise : kind == RampSegmentKind::Falling ? kFall : kHold;
  // The segments the direction does not select stand back: lighter on the light chart; on the dark one the
  // selected ones are the lighter, and every colour is lifted as far as it needs to be read there.
  QPen pen(dark ? ReadableOn(marked ? c.lighter(150) : c, kDarkChartBackground)
                : (marked ? c : c.lighter(direction == 0 ? 100 : 150)));
  pen.setWidthF(marked ? 3.0 : 1.5);
  if (kind == RampSegmentKind::Return || kind == RampSegmentKind::Dwell) pen.setStyle(Qt::DashLine);
  return pen;
}

// The curve, one line per segment, with axes that hold it: a curve that stays at or above zero is not padded below
// it.
RampChartFigure Figure(const RampPreview& preview, const QPalette& palette) {
  const RampSetup& s = preview.setup;
  const int dir = s.direction;
  RampChartFigure f;
  f.dark = IsDark(palette);
  f.title = QString("%1 ramp, direction: %2%3")
                .arg(s.phase ? "Phase" : "Frequency", kDirections[dir],
                     s.noDwell ? ", no dwell" : (s.stateTrigger ? ", sweep and repeat" : ""));
  f.xTitle = "Time (µs)";
  f.xFormat = "%.4g";
  f.yTitle = s.phase ? "Phase (Deg)" : "Frequency (MHz)";
  f.yFormat = "%.6g";
  double tMax = 0, vMin = 0, vMax = 0;
  bool first = true;
  QSet<QString> named;
  for (const RampSegment& seg : preview.curve) {
    RampChartCurve curve;
    for (const RampPoint& p : seg.points) {
      curve.points.append(QPointF(p.t, p.v));
      tMax = std::max(tMax, p.t);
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
  f.xMax = tMax > 0 ? tMax : 1;
  return f;
}
}  // namespace

frmRampPreview::frmRampPreview(frmDRG& drg, QWidget* parent) : QWidget(parent) {
  setObjectName("frmRampPreview");
  setWindowTitle("Ramp Preview");
  CreateChart();

  lblDirection = new QLabel(this);
  lblDirection->setObjectName("lblDirection");
  QFont bold = lblDirection->font();
  bold.setBold(true);
  lblDirection->setFont(bold);
  tblFigures = new QTableWidget(0, 3, this);
  tblFigures->setObjectName("tblFigures");
  tblFigures->setHorizontalHeaderLabels({"", "Rising", "Falling"});
  tblFigures->verticalHeader()->hide();
  tblFigures->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblFigures->setSelectionMode(QAbstractItemView::NoSelection);
  tblFigures->setFocusPolicy(Qt::NoFocus);
  tblFigures->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tblFigures->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblFigures->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tblFigures->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  tblFigures->setShowGrid(false);
  tblFigures->setAlternatingRowColors(true);
  lblWarnings = new QLabel(this);
  lblWarnings->setObjectName("lblWarnings");
  lblWarnings->setWordWrap(true);
  SetTextTone(lblWarnings, QColor(190, 0, 0));
  cmdExportCsv = new QPushButton("Export CSV...", this);
  cmdExportCsv->setObjectName("cmdExportCsv");
  cmdExportImage = new QPushButton("Export Image...", this);
  cmdExportImage->setObjectName("cmdExportImage");
  for (QPushButton* b : {cmdExportCsv, cmdExportImage}) b->setAutoDefault(true);

  auto* side = new QVBoxLayout;
  side->addWidget(lblDirection);
  side->addWidget(tblFigures);
  side->addWidget(lblWarnings);
  side->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdExportCsv);
  buttons->addWidget(cmdExportImage);
  side->addLayout(buttons);
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(chvRamp ? chvRamp : lblNoChart, 1);
  lay->addLayout(side, 0);

  connect(cmdExportCsv, &QPushButton::clicked, this, &frmRampPreview::ExportCsv);
  connect(cmdExportImage, &QPushButton::clicked, this, &frmRampPreview::ExportImage);
  connect(&drg, &frmDRG::RampChanged, this, &frmRampPreview::Recompute);
  Recompute();
}

void frmRampPreview::Recompute() {
  const int profile = BoardActiveProfile();
  preview_ = ComputeRampPreview(
      RampSetupFromRegs(GetNewReg(0), GetNewReg(6), GetNewReg(7), GetNewReg(8), BoardSysClk(), profile));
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

void frmRampPreview::Redraw() {
  if (chart_) chart_->Show(Figure(preview_, palette()));
}

void frmRampPreview::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The desktop switching between light and dark: the chart follows with the window.
  if (event->type() == QEvent::PaletteChange) Redraw();
}

void frmRampPreview::FillFigures() {
  lblDirection->setText(QString("Direction: %1").arg(kDirections[preview_.setup.direction]));
  const auto rows = RampFigureRows(preview_);
  tblFigures->clearSpans();
  tblFigures->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    tblFigures->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[r].label)));
    tblFigures->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(rows[r].up)));
    tblFigures->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(rows[r].down)));
    if (rows[r].down.empty()) tblFigures->setSpan(r, 1, 1, 2);
  }
  tblFigures->resizeColumnsToContents();
  tblFigures->resizeRowsToContents();
  QStringList warnings;
  for (const std::string& w : preview_.warnings) warnings << QString::fromStdString(w);
  lblWarnings->setText(warnings.join("\n"));
  lblWarnings->setVisible(!warnings.isEmpty());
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
  const bool ok = file.endsWith(".svg", Qt::CaseInsensitive) ? chart_->WriteSvg(file, "Ramp Preview")
                                                             : chvRamp->grab().save(file, "PNG");
  if (!ok)
    notifier().MsgBox("The ramp figure could not be written to " + path + ".", "Export Ramp Figure", MsgIcon::Warning);
  return ok;
}
