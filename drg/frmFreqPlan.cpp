#include "drg/frmFreqPlan.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "chip/PanelRegs.h"
#include "chip/WordText.h"
#include "chip/modEditOutFreq.h"
#include "drg/gui/ChartLegend.h"
#include "drg/gui/RampChartLoader.h"
#include "panels/frmSTControl.h"
#include "regmap/ChipRegs.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/GrowingContent.h"
#include "widgets/gui/WindowBoard.h"

namespace {

constexpr double kFloorDb = -80;         // the figure's bottom: the envelope's nulls are drawn down to it
constexpr double kTopDb = 0;             // no line of the plan is above an ideal DAC's output
constexpr double kHarmonicMarkDb = -50;  // a harmonic's level is the DAC's: its stick only marks where it lands
constexpr int kEnvelopePoints = 601;

const QColor kFundamental(0, 90, 180);
const QColor kImage(200, 80, 0);
const QColor kHarmonic(0, 140, 60);
const QColor kBand(140, 40, 170);
const QColor kGuide(110, 110, 110);
QPen Pen(const QColor& c, bool dark, double width, Qt::PenStyle style = Qt::SolidLine) {
  QPen pen(dark ? ReadableOn(c.lighter(130), kDarkChartBackground) : c);
  pen.setWidthF(width);
  pen.setStyle(style);
  return pen;
}

RampChartCurve Vertical(double x, double top, const QString& name, const QPen& pen, bool inLegend) {
  RampChartCurve c;
  c.name = name;
  c.points = {QPointF(x, kFloorDb), QPointF(x, std::max(kFloorDb, std::min(top, kTopDb)))};
  c.pen = pen;
  c.inLegend = inLegend;
  return c;
}

RampChartCurve Envelope(double fs, bool dark) {
  RampChartCurve c;
  c.name = "sin(x)/x envelope";
  c.pen = Pen(kGuide, dark, 1.2, Qt::DashLine);
  for (int i = 0; i < kEnvelopePoints; ++i) {
    const double x = 3.0 * i / (kEnvelopePoints - 1);
    const double db = i == 0 ? 0 : 20 * std::log10(std::abs(std::sin(std::numbers::pi * x) / (std::numbers::pi * x)));
    c.points.append(QPointF(x * fs, std::max(db, kFloorDb)));
  }
  return c;
}

RampChartFigure Figure(const FreqPlan& p, const QPalette& palette) {
  RampChartFigure f;
  f.dark = WantsDarkChart(palette);
  const double fs = p.sysClkMHz;
  f.title = QString("Frequency plan of %1 MHz at fs = %2 MHz").arg(PlanMHz(p.word, fs), 0, 'f', 6).arg(fs, 0, 'g', 12);
  f.xTitle = "Frequency (MHz)";
  f.xFormat = "%.4g";
  f.yTitle = "Level relative to an ideal DAC (dB)";
  f.yFormat = "%.0f";
  f.xMin = 0;
  f.xMax = 3 * fs;
  f.yMin = kFloorDb;
  f.yMax = kTopDb;
  f.curves.append(Envelope(fs, f.dark));
  for (int k = 1; k < 6; ++k)
    f.curves.append(Vertical(k * fs / 2, kTopDb, "Nyquist boundaries", Pen(kGuide, f.dark, 1, Qt::DotLine), k == 1));
  if (p.bandMHz > 0) {
    const double c = PlanMHz(p.carrierSteps, fs);
    for (const double edge : {c - p.bandMHz / 2, c + p.bandMHz / 2})
      f.curves.append(
          Vertical(std::max(0.0, edge), kTopDb, "Band of interest", Pen(kBand, f.dark, 1.2, Qt::DashLine), edge < c));
  }
  bool firstImage = true;
  for (const PlanImage& im : p.images) {
    const bool fundamental = im.n == 0;
    f.curves.append(Vertical(PlanMHz(im.steps, fs), im.levelDb, fundamental ? "Fundamental" : "Images",
                             Pen(fundamental ? kFundamental : kImage, f.dark, 3), fundamental || firstImage));
    if (!fundamental) firstImage = false;
  }
  // Last, so that a harmonic folded onto the carrier or an image is drawn over it.
  for (size_t i = 0; i < p.harmonics.size(); ++i)
    f.curves.append(Vertical(PlanMHz(p.harmonics[i].steps, fs), kHarmonicMarkDb, "Folded harmonics",
                             Pen(kHarmonic, f.dark, 1.6), i == 0));
  return f;
}

// Nine decimals: a harmonic folded a step or two from the carrier is a tenth of a hertz away, not nothing.
QString Mhz(uint64_t steps, double fs) { return QString::number(PlanMHz(steps, fs), 'f', 9); }

QTableWidget* MakeTable(QWidget* parent, const char* name, const QStringList& headers, const QStringList& tips) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < tips.size(); ++c) t->horizontalHeaderItem(c)->setToolTip(tips[c]);
  // A few rows show at the window's least size; the rest scroll.
  t->setMinimumHeight(t->horizontalHeader()->sizeHint().height() + 3 * t->verticalHeader()->defaultSectionSize() +
                      2 * t->frameWidth());
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t->setAlternatingRowColors(true);
  return t;
}

QTableWidgetItem* Cell(const QString& text, bool right = true) {
  auto* item = new QTableWidgetItem(text);
  if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QDoubleSpinBox* MhzBox(QWidget* parent, const char* name, double value, double max) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(name);
  box->setDecimals(6);
  box->setRange(0, max);
  box->setValue(value);
  box->setSuffix(" MHz");
  box->setKeyboardTracking(true);
  return box;
}

}  // namespace

frmFreqPlan::frmFreqPlan(QWidget* parent) : QWidget(parent) {
  setObjectName("frmFreqPlan");
  setWindowTitle("Frequency Plan");
  CreateChart();
  lblLegend = MakeChartLegend(this);
  lblLegend->setVisible(chart_ != nullptr);
  // The chart with its legend under it, taking what the side panel leaves.
  auto* chart = new QVBoxLayout;
  chart->addWidget(chvPlan ? chvPlan : lblNoChart, 1);
  chart->addWidget(lblLegend);
  auto* lay = new QHBoxLayout(this);
  lay->addLayout(chart, 1);
  lay->addWidget(BuildSide(), 0);
  FollowGrowingContent(this);

  follow_ = new QTimer(this);
  follow_->setObjectName("tmrFollow");
  follow_->setInterval(kFollowMs);
  connect(follow_, &QTimer::timeout, this, &frmFreqPlan::Follow);
  follow_->start();
  RegisterForm(this, "frmFreqPlan", [this] { Recompute(); });
  Recompute();
}

QWidget* frmFreqPlan::BuildSide() {
  auto* side = new QWidget(this);
  lblTone = new QLabel(side);
  lblTone->setObjectName("lblTone");
  lblTone->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = lblTone->font();
  bold.setBold(true);
  lblTone->setFont(bold);
  spnHarmonics = new QSpinBox(side);
  spnHarmonics->setObjectName("spnHarmonics");
  spnHarmonics->setRange(kPlanMinHarmonics, kPlanMaxHarmonics);
  spnHarmonics->setValue(FreqPlanSettings{}.harmonics);
  spnBand = MhzBox(side, "spnBand", FreqPlanSettings{}.bandMHz, 1e6);
  auto* settings = new QFormLayout;
  settings->addRow("Harmonics up to order:", spnHarmonics);
  settings->addRow("Band of interest:", spnBand);
  lblTone->setToolTip(
      "The Single Tone word's tone: its exact frequency, its tuning word, the system clock fs and its level after the "
      "DAC's sin(x)/x roll-off, relative to an ideal DAC");
  spnHarmonics->setToolTip("The highest order of the DAC's harmonics 2f … Nf that the plan folds back");
  spnBand->setToolTip("The width of the band around the carrier in which a spur counts as inside");
  lblClosest = new QLabel(side);
  lblClosest->setObjectName("lblClosest");
  lblClosest->setToolTip("The folded harmonic nearest the carrier");
  lblBand = new QLabel(side);
  lblBand->setObjectName("lblBand");
  lblBand->setWordWrap(true);
  lblBand->setToolTip("The folded harmonics less than half the band of interest away from the carrier");
  tblSpurs = MakeTable(
      side, "tblSpurs", {"Spur", "Frequency (MHz)", "From carrier (MHz)", "Zone", "Level (dB)"},
      {"An image n·fs ± f of the tone, or a harmonic kf of the DAC folded into 0 … fs/2",
       "Where the spur lands: a whole number of the word's steps fs / 2^32", "How far the spur lands from the carrier",
       "The Nyquist zone it lands in: 1 is 0 … fs/2, 2 is fs/2 … fs, and so on",
       "An image's level relative to an ideal DAC (sin(x)/x); a harmonic's level is the DAC's own, "
       "which the plan does not know"});
  cmdExportCsv = new QPushButton("Export CSV...", side);
  cmdExportCsv->setObjectName("cmdExportCsv");
  cmdExportImage = new QPushButton("Export Image...", side);
  cmdExportImage->setObjectName("cmdExportImage");
  for (QPushButton* b : {cmdExportCsv, cmdExportImage}) b->setAutoDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdExportCsv);
  buttons->addWidget(cmdExportImage);
  auto* col = new QVBoxLayout(side);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(lblTone);
  col->addLayout(settings);
  col->addWidget(lblClosest);
  col->addWidget(lblBand);
  col->addWidget(tblSpurs, 1);
  col->addWidget(BuildSearchGroup());
  col->addLayout(buttons);

  connect(spnHarmonics, &QSpinBox::valueChanged, this, &frmFreqPlan::Recompute);
  connect(spnBand, &QDoubleSpinBox::valueChanged, this, &frmFreqPlan::Recompute);
  connect(cmdExportCsv, &QPushButton::clicked, this, &frmFreqPlan::ExportCsv);
  connect(cmdExportImage, &QPushButton::clicked, this, &frmFreqPlan::ExportImage);
  return side;
}

QWidget* frmFreqPlan::BuildSearchGroup() {
  auto* group = new QGroupBox("Spur-clear frequencies", this);
  group->setObjectName("sfClear");
  spnClearWithin = MhzBox(group, "spnClearWithin", SpurClearSettings{}.toleranceMHz, 1e6);
  spnClearDistance = MhzBox(group, "spnClearDistance", SpurClearSettings{}.minDistanceMHz, 1e6);
  spnClearWithin->setToolTip("How far from the wanted frequency to look");
  spnClearDistance->setToolTip("How close to the carrier no folded harmonic may come");
  tblClear = MakeTable(group, "tblClear", {"Frequency (MHz)", "Offset (MHz)", "Clear for (MHz)"},
                       {"The exact frequency of the spur-clear tuning word nearest the wanted one in its run",
                        "How far that frequency is from the present tone",
                        "The width of the run of tuning words it lies in, every one of which keeps the folded "
                        "harmonics at least the given distance from the carrier"});
  tblClear->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblClear->setSelectionMode(QAbstractItemView::SingleSelection);
  tblClear->setMaximumHeight(150);
  cmdUseInSingleTone = new QPushButton("Use in Single Tone", group);
  cmdUseInSingleTone->setObjectName("cmdUseInSingleTone");
  cmdUseInSingleTone->setAutoDefault(true);
  cmdUseInSingleTone->setToolTip("Types the selected frequency into the Single Tone window and commits it");
  auto* form = new QFormLayout;
  form->addRow("Within:", spnClearWithin);
  form->addRow("Harmonics at least:", spnClearDistance);
  auto* lay = new QVBoxLayout(group);
  lay->addLayout(form);
  lay->addWidget(tblClear);
  lay->addWidget(cmdUseInSingleTone, 0, Qt::AlignRight);

  connect(spnClearWithin, &QDoubleSpinBox::valueChanged, this, &frmFreqPlan::Recompute);
  connect(spnClearDistance, &QDoubleSpinBox::valueChanged, this, &frmFreqPlan::Recompute);
  connect(tblClear, &QTableWidget::itemSelectionChanged, this,
          [this] { cmdUseInSingleTone->setEnabled(!tblClear->selectedItems().isEmpty()); });
  connect(tblClear, &QTableWidget::cellDoubleClicked, this, &frmFreqPlan::UseSelectedClear);
  connect(cmdUseInSingleTone, &QPushButton::clicked, this, &frmFreqPlan::UseSelectedClear);
  return group;
}

void frmFreqPlan::CreateChart() {
  const RampChartLoad load = ProgramRampChart();
  if (load.factory) {
    chart_ = load.factory(this);
    chvPlan = chart_->Widget();
    chvPlan->setObjectName("chvPlan");
    return;
  }
  lblNoChart = new QLabel("The spectrum cannot be drawn: " + load.error, this);
  lblNoChart->setObjectName("lblNoChart");
  lblNoChart->setAlignment(Qt::AlignCenter);
  lblNoChart->setWordWrap(true);
  lblNoChart->setMinimumSize(360, 260);
}

void frmFreqPlan::Follow() {
  const uint32_t word = static_cast<uint32_t>(BinWord(GetNewRegLowBits(kRegFTW, kPlanWordBits)));
  if (word != word_ || BoardSysClk() != sysClk_) Recompute();
}

void frmFreqPlan::Recompute() {
  word_ = static_cast<uint32_t>(BinWord(GetNewRegLowBits(kRegFTW, kPlanWordBits)));
  sysClk_ = BoardSysClk();
  plan_ = MakeFreqPlan(word_, sysClk_, {spnHarmonics->value(), 6, spnBand->value()});
  SpurClearSettings s;
  s.toleranceMHz = spnClearWithin->value();
  s.minDistanceMHz = spnClearDistance->value();
  s.harmonics = spnHarmonics->value();
  search_ = FindSpurClear(word_, sysClk_, s);
  FillTone();
  FillSpurs();
  FillClear();
  Redraw();
}

void frmFreqPlan::FillTone() {
  if (!plan_) {
    lblTone->setText("No system clock: there is nothing to plan.");
    lblClosest->clear();
    lblBand->clear();
    return;
  }
  const FreqPlan& p = *plan_;
  QString tone = QString("f = %1 MHz (FTW 0x%2), fs = %3 MHz, level %4 dB")
                     .arg(QString::fromStdString(FormatFreq(PlanMHz(p.word, p.sysClkMHz), kPlanWordBits, p.sysClkMHz)),
                          QString::fromStdString(WordHex(p.word, 8)))
                     .arg(p.sysClkMHz, 0, 'g', 12)
                     .arg(p.images.front().levelDb, 0, 'f', 2);
  if (p.aboveNyquist) tone += "\nAbove fs/2: the first-zone output is fs - f, planned from there.";
  lblTone->setText(tone);
  if (p.closest) {
    const PlanHarmonic& h = p.harmonics[*p.closest];
    lblClosest->setText(QString("Closest harmonic: %1f at %2 MHz, %3 MHz from the carrier")
                            .arg(h.order)
                            .arg(Mhz(h.steps, p.sysClkMHz), Mhz(h.distanceSteps, p.sysClkMHz)));
  }
  QStringList inside;
  for (const PlanHarmonic& h : p.harmonics)
    if (h.inBand) inside << QString("%1f").arg(h.order);
  lblBand->setText(inside.isEmpty() ? QString("No harmonic inside the band of interest.")
                                    : "Inside the band of interest: " + inside.join(", "));
  SetTextTone(lblBand, inside.isEmpty() ? std::nullopt : std::optional<QColor>(QColor(190, 0, 0)));
}

void frmFreqPlan::FillSpurs() {
  tblSpurs->setRowCount(0);
  if (!plan_) return;
  const std::vector<PlanSpur> spurs = SpursByDistance(*plan_);
  tblSpurs->setRowCount(static_cast<int>(spurs.size()));
  const double fs = plan_->sysClkMHz;
  for (int r = 0; r < static_cast<int>(spurs.size()); ++r) {
    const PlanSpur& s = spurs[static_cast<size_t>(r)];
    QString level = QString::fromUtf8("\u2014");  // a harmonic's level is the DAC's
    if (s.levelDb) level = std::isfinite(*s.levelDb) ? QString::number(*s.levelDb, 'f', 2) : "-inf";
    tblSpurs->setItem(r, 0, Cell(QString::fromStdString(s.name) + (s.harmonic ? " (folded)" : ""), false));
    tblSpurs->setItem(r, 1, Cell(Mhz(s.steps, fs)));
    tblSpurs->setItem(r, 2, Cell(Mhz(s.distanceSteps, fs)));
    tblSpurs->setItem(r, 3, Cell(QString::number(s.zone)));
    tblSpurs->setItem(r, 4, Cell(level));
    // In the band of interest: bold, which reads in either palette.
    if (s.inBand) {
      QFont bold = tblSpurs->font();
      bold.setBold(true);
      for (int c = 0; c < tblSpurs->columnCount(); ++c) tblSpurs->item(r, c)->setFont(bold);
    }
  }
  FitWidth(tblSpurs);
}

void frmFreqPlan::FitWidth(QTableWidget* t) {
  t->resizeColumnsToContents();
  t->setMinimumWidth(t->horizontalHeader()->length() + t->verticalScrollBar()->sizeHint().width() +
                     2 * t->frameWidth());
}

void frmFreqPlan::FillClear() {
  tblClear->setRowCount(0);
  cmdUseInSingleTone->setEnabled(false);
  if (!search_) return;
  const double fs = sysClk_;
  tblClear->setRowCount(static_cast<int>(search_->ranges.size()));
  for (int r = 0; r < static_cast<int>(search_->ranges.size()); ++r) {
    const SpurClearRange& c = search_->ranges[static_cast<size_t>(r)];
    const double offset = PlanMHz(c.nearest, fs) - PlanMHz(word_, fs);
    tblClear->setItem(r, 0, Cell(Mhz(c.nearest, fs)));
    tblClear->setItem(r, 1, Cell(QString::number(offset, 'f', 9)));
    tblClear->setItem(r, 2, Cell(Mhz(uint64_t{c.last} - c.first + 1, fs)));
    tblClear->item(r, 0)->setData(Qt::UserRole, static_cast<qulonglong>(c.nearest));
  }
  FitWidth(tblClear);
}

bool frmFreqPlan::UseSelectedClear() {
  const QList<QTableWidgetItem*> selected = tblClear->selectedItems();
  if (selected.isEmpty() || !search_) return false;
  const QTableWidgetItem* item = tblClear->item(selected.front()->row(), 0);
  const auto word = static_cast<uint32_t>(item->data(Qt::UserRole).toULongLong());
  auto* st = qobject_cast<frmSTControl*>(FindForm("frmSTControl"));
  if (!st) st = qobject_cast<frmSTControl*>(ShowForm("frmSTControl"));
  if (!st) return false;
  // The text the Single Tone window would show for that word, with the locale's separator, committed as Enter
  // commits it: the window's own range and rounding rules decide what reaches the register.
  st->txtOutFreqST->setText(QString::fromStdString(FormatFreq(PlanMHz(word, sysClk_), kPlanWordBits, sysClk_)));
  st->txtOutFreqST->Entry().Commit(CommitCause::Enter);
  Recompute();
  return true;
}

void frmFreqPlan::Redraw() {
  if (!plan_) return;
  RampChartFigure figure = Figure(*plan_, palette());
  figure.legend = false;
  lblLegend->setText(ChartLegendHtml(figure));
  if (chart_) chart_->Show(figure);
}

void frmFreqPlan::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) Redraw();
}

bool frmFreqPlan::ExportCsv() {
  const auto path = notifier().SaveFileDialog(
      {"Export Frequency Plan", G().gLoadSavePath, "freqplan.csv", "CSV Files (*.csv);;All Files (*)", "csv"});
  return path && !path->empty() && WriteCsv(*path);
}

bool frmFreqPlan::ExportImage() {
  const auto path = notifier().SaveFileDialog({"Export Frequency Plan Figure", G().gLoadSavePath, "freqplan.png",
                                               "PNG Images (*.png);;SVG Images (*.svg)", "png"});
  return path && !path->empty() && WriteImage(*path);
}

bool frmFreqPlan::WriteCsv(const std::string& path) {
  QFile f(QString::fromStdString(path));
  const QByteArray data = plan_ ? QByteArray::fromStdString(FreqPlanCsv(*plan_)) : QByteArray();
  if (plan_ && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush())
    return true;
  notifier().MsgBox("The frequency plan could not be written to " + path + ".", "Export Frequency Plan",
                    MsgIcon::Warning);
  return false;
}

bool frmFreqPlan::WriteImage(const std::string& path) {
  if (!chart_) {
    notifier().MsgBox("The frequency plan figure could not be written to " + path + ": the chart is not loaded.",
                      "Export Frequency Plan Figure", MsgIcon::Warning);
    return false;
  }
  const QString file = QString::fromStdString(path);
  const bool ok = file.endsWith(".svg", Qt::CaseInsensitive)
                      ? chart_->WriteSvg(file, "Frequency Plan", kChartExportSize)
                      : chart_->Picture(kChartExportSize, kChartExportScale).save(file, "PNG");
  if (!ok)
    notifier().MsgBox("The frequency plan figure could not be written to " + path + ".", "Export Frequency Plan Figure",
                      MsgIcon::Warning);
  return ok;
}
