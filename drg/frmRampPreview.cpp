#include "drg/frmRampPreview.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "board/cQD4107EvalBd.h"
#include "drg/frmDRG.h"
#include "panels/PanelRegs.h"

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
}  // namespace

frmRampPreview::frmRampPreview(frmDRG& drg, QWidget* parent) : QWidget(parent) {
  setObjectName("frmRampPreview");
  setWindowTitle("Ramp Preview");
  chart_ = new QChart;
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chvRamp = new QChartView(chart_, this);
  chvRamp->setObjectName("chvRamp");
  chvRamp->setRenderHint(QPainter::Antialiasing);
  chvRamp->setMinimumSize(360, 260);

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
  lay->addWidget(chvRamp, 1);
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

void frmRampPreview::Redraw() {
  chart_->removeAllSeries();
  for (QAbstractAxis* a : chart_->axes()) {
    chart_->removeAxis(a);  // the chart gives the axis back: it is ours to delete
    delete a;
  }
  const RampSetup& s = preview_.setup;
  const int dir = s.direction;
  chart_->setTitle(QString("%1 ramp, direction: %2%3")
                       .arg(s.phase ? "Phase" : "Frequency", kDirections[dir],
                            s.noDwell ? ", no dwell" : (s.stateTrigger ? ", sweep and repeat" : "")));
  auto* x = new QValueAxis;
  x->setTitleText("Time (µs)");
  x->setLabelFormat("%.4g");
  auto* y = new QValueAxis;
  y->setTitleText(s.phase ? "Phase (Deg)" : "Frequency (MHz)");
  y->setLabelFormat("%.6g");
  chart_->addAxis(x, Qt::AlignBottom);
  chart_->addAxis(y, Qt::AlignLeft);
  double tMax = 0, vMin = 0, vMax = 0;
  bool first = true;
  QSet<QString> named;
  for (const RampSegment& seg : preview_.curve) {
    auto* series = new QLineSeries;
    for (const RampPoint& p : seg.points) {
      series->append(p.t, p.v);
      tMax = std::max(tMax, p.t);
      vMin = first ? p.v : std::min(vMin, p.v);
      vMax = first ? p.v : std::max(vMax, p.v);
      first = false;
    }
    const bool marked = Marked(seg.kind, dir);
    const QColor c = seg.kind == RampSegmentKind::Rising ? kRise : seg.kind == RampSegmentKind::Falling ? kFall : kHold;
    QPen pen(marked ? c : c.lighter(dir == 0 ? 100 : 150));
    pen.setWidthF(marked ? 3.0 : 1.5);
    if (seg.kind == RampSegmentKind::Return || seg.kind == RampSegmentKind::Dwell) pen.setStyle(Qt::DashLine);
    series->setPen(pen);
    const QString name = SegmentName(seg.kind) + (marked ? " (selected)" : "");
    series->setName(name);
    chart_->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    // One legend entry per kind of segment.
    if (named.contains(name)) {
      for (auto* m : chart_->legend()->markers(series)) m->setVisible(false);
    }
    named.insert(name);
  }
  const double span = vMax - vMin;
  const double pad = span > 0 ? span * 0.05 : (vMax != 0 ? std::abs(vMax) * 0.05 : 1);
  // A curve that stays at or above zero is not padded below it.
  y->setRange(vMin >= 0 ? std::max(0.0, vMin - pad) : vMin - pad, vMax + pad);
  y->applyNiceNumbers();
  x->setRange(0, tMax > 0 ? tMax : 1);
  x->applyNiceNumbers();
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
  const QString file = QString::fromStdString(path);
  bool ok = false;
  if (file.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(chvRamp->size());
    svg.setViewBox(QRect(QPoint(0, 0), chvRamp->size()));
    svg.setTitle("Ramp Preview");
    QPainter painter;
    ok = painter.begin(&svg);
    if (ok) {
      chvRamp->render(&painter);
      ok = painter.end();
    }
    ok = ok && QFile::exists(file);
  } else {
    ok = chvRamp->grab().save(file, "PNG");
  }
  if (!ok)
    notifier().MsgBox("The ramp figure could not be written to " + path + ".", "Export Ramp Figure", MsgIcon::Warning);
  return ok;
}
