// The DRG window's controls: building, keystroke rules and the layout per operating mode.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Globals.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "chip/mEvalBoard.h"
#include "drg/frmDRG.h"
#include "drg/frmRampPreview.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/WindowBoard.h"

namespace {

QLabel* Label(QWidget* parent, const QString& text, std::vector<QWidget*>& coloured) {
  auto* l = new QLabel(text, parent);
  coloured.push_back(l);
  return l;
}

// The direction pictures: a staircase going up, down, up and down, and a stop square. Their colours are of middle
// lightness, so they show on a light and on a dark button face alike; a disabled button grays them.
QIcon DirectionIcon(RampDirection direction) {
  QPixmap pm(28, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(50, 130, 230), 2));
  if (direction == RampDirection::Stop) {
    p.fillRect(QRect(8, 4, 12, 12), QColor(240, 60, 60));
    return QIcon(pm);
  }
  auto stairs = [&](QPointF start, int dx, int dy, int n) {
    QPointF pt = start;
    for (int i = 0; i < n; ++i) {
      const QPointF h(pt.x() + dx, pt.y());
      const QPointF v(h.x(), h.y() + dy);
      p.drawLine(pt, h);
      p.drawLine(h, v);
      pt = v;
    }
  };
  if (direction == RampDirection::Up) stairs({2, 18}, 6, -5, 4);
  if (direction == RampDirection::Down) stairs({2, 2}, 6, 5, 4);
  if (direction == RampDirection::Bidirectional) {
    stairs({1, 18}, 3, -5, 3);
    stairs({14, 3}, 3, 5, 3);
  }
  return QIcon(pm);
}

}  // namespace

frmDRG::frmDRG(QWidget* parent) : ChipPanel(parent) {
  setObjectName("frmDRG");
  setWindowTitle("DRG \\ Programable Modulus");
  RegList = {0, 6, 7, 8};
  BuildRampGroup();
  BuildOptionsGroup();
  BuildModulusGroup();

  cmdRampPreview = new QPushButton("Ramp Preview...", this);
  cmdRampPreview->setObjectName("cmdRampPreview");
  cmdRampPreview->setToolTip("Shows the programmed sweep: steps, times, the values reached and the curve");
  cmdRampPreview->setAutoDefault(true);
  connect(cmdRampPreview, &QPushButton::clicked, this, &frmDRG::ShowRampPreview);

  auto* grid = new QGridLayout(this);
  grid->addWidget(sfDRGSetup, 0, 0, 2, 1);
  grid->addWidget(sfDRGOptions, 0, 1);
  grid->addWidget(pbxBubbleMsg, 1, 1, Qt::AlignTop);
  grid->addWidget(sfPMSetup, 0, 2, 2, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cmdRampPreview);
  bottom->addStretch(1);
  bottom->addWidget(MakeLoadReadButtons());
  grid->addLayout(bottom, 2, 0, 1, 3);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  for (int i = 0; i < kRampFieldCount; ++i) SetupFieldKeys(static_cast<RampField>(i));
  SetupModulusKeys();
  RegisterForm(this, "frmDRG", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::DRG,
                  {.refresh = [this] { RefreshFormVals(); }, .clockChanged = [this] { UpdateFreqsAndRRs(); }});
  RefreshFormVals();
}

frmDRG::~frmDRG() {
  StopEntryCommits(this);
  // The preview shows this window's ramp; it goes with it.
  if (preview_) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(preview_->parentWidget()))
      sub->deleteLater();
    else
      preview_->deleteLater();
  }
}

ValueBox* frmDRG::MakeField(RampField f, QWidget* parent, const char* tip) {
  auto* box = new ValueBox(parent);
  box->setObjectName(FieldInfo(f).name);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->SetTag("0");
  if (tip) box->setToolTip(tip);
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance("0000.0000000000") + 12);
  fields_[static_cast<size_t>(f)] = box;
  drgColoured_.push_back(box);
  connect(box, &ValueBox::DoubleClicked, this, [this, f] { FieldDblClick(f); });
  return box;
}

void frmDRG::BuildRampGroup() {
  sfDRGSetup = new QGroupBox("Digital Ramp Generator Setup", this);
  sfDRGSetup->setObjectName("sfDRGSetup");
  auto* grid = new QGridLayout(sfDRGSetup);
  grid->addWidget(Label(sfDRGSetup, "Ramp Type:", drgColoured_), 0, 0, Qt::AlignRight);
  lstLSDest = new QListWidget(sfDRGSetup);
  lstLSDest->setObjectName("lstLSDest");
  lstLSDest->addItems({"Frequency", "Phase"});
  lstLSDest->setFixedHeight(lstLSDest->sizeHintForRow(0) * 2 + 2 * lstLSDest->frameWidth() + 2);
  lstLSDest->setFixedWidth(lstLSDest->fontMetrics().horizontalAdvance("Frequency") + 40);
  drgColoured_.push_back(lstLSDest);
  grid->addWidget(lstLSDest, 0, 1, Qt::AlignLeft);
  connect(lstLSDest, &QListWidget::currentRowChanged, this, [this] { lstLSDest_Click(); });

  // Two frames per column at one place: the frequency view (index 0) and the phase view (index 1) of the same bits.
  struct FrameFields {
    RampField top, bottom;
    const char *topLabel, *bottomLabel, *unit, *tip;
  };
  const FrameFields views[2][2] = {{{RampField::Freq0, RampField::RisingDFW, "Frequency 0:", "Rising Step Size:", "MHz",
                                     "Output Frequency (Double Click For Detailed Edit)"},
                                    {RampField::Freq1, RampField::FallingDFW, "Frequency 1:", "Falling Step Size:",
                                     "MHz", "Output Frequency (Double Click For Detailed Edit)"}},
                                   {{RampField::Phase0, RampField::RisingDPW, "Phase 0:", "Rising Step Size:", "Deg",
                                     "Phase Offset (Double Click For Detailed Edit"},
                                    {RampField::Phase1, RampField::FallingDPW, "Phase 1:", "Falling Step Size:", "Deg",
                                     "Phase Offset (Double Click For Detailed Edit"}}};
  for (int view = 0; view < 2; ++view) {
    for (int col = 0; col < 2; ++col) {
      const FrameFields& v = views[view][col];
      auto* frame = new QFrame(sfDRGSetup);
      frame->setObjectName(QString("fraSweepWord%1_%2").arg(col).arg(view));
      auto* g = new QGridLayout(frame);
      g->setContentsMargins(0, 0, 0, 0);
      g->addWidget(Label(frame, v.topLabel, drgColoured_), 0, 0, Qt::AlignRight);
      g->addWidget(MakeField(v.top, frame, v.tip), 0, 1);
      g->addWidget(Label(frame, v.unit, drgColoured_), 0, 2);
      g->addWidget(Label(frame, v.bottomLabel, drgColoured_), 1, 0, Qt::AlignRight);
      g->addWidget(MakeField(v.bottom, frame, view == 1 ? v.tip : nullptr), 1, 1);
      g->addWidget(Label(frame, v.unit, drgColoured_), 1, 2);
      g->setColumnMinimumWidth(2, fontMetrics().horizontalAdvance("MHz") + 4);
      (col == 0 ? fraSweepWord0 : fraSweepWord1)[static_cast<size_t>(view)] = frame;
      grid->addWidget(frame, 1, col * 3, 1, 3);
    }
  }
  txtLSSweepFreq0 = Field(RampField::Freq0);
  txtLSRisingDFW0 = Field(RampField::RisingDFW);
  txtLSSweepFreq1 = Field(RampField::Freq1);
  txtLSFallingDFW1 = Field(RampField::FallingDFW);
  txtLSSweepPhase0 = Field(RampField::Phase0);
  txtLSRisingDPW0 = Field(RampField::RisingDPW);
  txtLSSweepPhase1 = Field(RampField::Phase1);
  txtLSFallingDPW1 = Field(RampField::FallingDPW);
  for (RampField f : {RampField::Freq0, RampField::Freq1, RampField::RisingDFW, RampField::FallingDFW})
    Field(f)->setText("0.000000000");
  for (RampField f : {RampField::Phase0, RampField::Phase1, RampField::RisingDPW, RampField::FallingDPW})
    Field(f)->setText("0.000");

  grid->addWidget(Label(sfDRGSetup, "Rising Step Interval:", drgColoured_), 2, 0, Qt::AlignRight);
  txtLSRisingRR = MakeField(RampField::RisingRR, sfDRGSetup, nullptr);
  grid->addWidget(txtLSRisingRR, 2, 1);
  grid->addWidget(Label(sfDRGSetup, "µs", drgColoured_), 2, 2);
  grid->addWidget(Label(sfDRGSetup, "Falling Step Interval:", drgColoured_), 2, 3, Qt::AlignRight);
  txtLSFallingRR = MakeField(RampField::FallingRR, sfDRGSetup, nullptr);
  grid->addWidget(txtLSFallingRR, 2, 4);
  grid->addWidget(Label(sfDRGSetup, "µs", drgColoured_), 2, 5);
  for (ValueBox* b : {txtLSRisingRR, txtLSFallingRR}) b->setText("0.000");

  chkLSNoDwell = new QCheckBox("Sweep and Return (No Dwell Active)", sfDRGSetup);
  chkLSNoDwell->setObjectName("chkLSNoDwell");
  chkLSStateTrigActive = new QCheckBox("Sweep && Repeat (State Trigger Active)", sfDRGSetup);
  chkLSStateTrigActive->setObjectName("chkLSStateTrigActive");
  grid->addWidget(chkLSNoDwell, 3, 0, 1, 6);
  grid->addWidget(chkLSStateTrigActive, 4, 0, 1, 6);
  ConnectOptionBox(chkLSNoDwell, kFieldRampNoDwell);
  ConnectOptionBox(chkLSStateTrigActive, kFieldRampStateTrigger);
  connect(chkLSStateTrigActive, &QCheckBox::toggled, this,
          [this](bool on) { optStop->setText(on ? "Stop" : "Reset"); });
  BuildDirectionButtons(grid, 5);
  // One width for every field caption, so that the frames' fields and the interval fields line up.
  int captionWidth = 0;
  for (QLabel* l : sfDRGSetup->findChildren<QLabel*>())
    if (l->text().endsWith(':')) captionWidth = std::max(captionWidth, l->sizeHint().width());
  for (QLabel* l : sfDRGSetup->findChildren<QLabel*>()) {
    if (l->text().endsWith(':')) l->setFixedWidth(captionWidth);
    if (!l->text().endsWith(':')) l->setFixedWidth(fontMetrics().horizontalAdvance("MHz") + 4);
    l->setAlignment(l->text().endsWith(':') ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
  }
}

void frmDRG::BuildDirectionButtons(QGridLayout* grid, int row) {
  directions_ = new QButtonGroup(this);
  directions_->setExclusive(true);
  struct Dir {
    QPushButton** button;
    const char *name, *text, *tip;
    RampDirection direction;
  } dirs[] = {{&optSweepUp, "optSweepUp", "Up", "Ramp Up", RampDirection::Up},
              {&optSweepDwn, "optSweepDwn", "Down", "Ramp Down", RampDirection::Down},
              {&optBiDir, "optBiDir", "Bi-Dir", "Bidirectional Ramp", RampDirection::Bidirectional},
              {&optStop, "optStop", "Stop", "Stop or Resets the ramping circuitry.", RampDirection::Stop}};
  auto* row_ = new QHBoxLayout;
  for (const Dir& d : dirs) {
    auto* b = new QPushButton(DirectionIcon(d.direction), d.text, sfDRGSetup);
    b->setObjectName(d.name);
    b->setToolTip(d.tip);
    b->setCheckable(true);
    b->setAutoDefault(true);
    b->setIconSize(QSize(28, 20));
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance("Bi-Dir Reset") + 16);
    *d.button = b;
    directions_->addButton(b, ProfileOf(d.direction));
    drgColoured_.push_back(b);
    row_->addWidget(b);
    const RampDirection direction = d.direction;
    connect(b, &QPushButton::clicked, this, [this, direction] { DirectionClick(direction); });
  }
  grid->addLayout(row_, row, 0, 1, 6);
}

void frmDRG::BuildOptionsGroup() {
  sfDRGOptions = new QGroupBox("Digital Ramp Generator Options", this);
  sfDRGOptions->setObjectName("sfDRGOptions");
  auto* lay = new QVBoxLayout(sfDRGOptions);
  struct Opt {
    QCheckBox** box;
    const char *name, *text, *tip;
    RegField field;
  } opts[] = {
      {&chkDCOutputActive, "chkDCOutputActive", "DC Output Active", nullptr, kFieldRampDCOutput},
      {&chkAutoClrFreqAccum, "chkAutoClrFreqAccum", "Auto Clear Digital Ramp Accum.",
       "Clears the Digital Ramp Accumulator on every rising edge of I/O Update", kFieldAutoClearRamp},
      {&chkClrFreqAccum, "chkClrFreqAccum", "Clear Digital Ramp Accumulator", "Clears the Digital Ramp Accumulator",
       kFieldClearRamp},
      {&chkLoadSRRonIOUD, "chkLoadSRRonIOUD", "Load SRR @ I/O Update", nullptr, kFieldLoadRampRateOnUpdate},
  };
  for (const Opt& o : opts) {
    auto* b = new QCheckBox(o.text, sfDRGOptions);
    b->setObjectName(o.name);
    if (o.tip) b->setToolTip(o.tip);
    *o.box = b;
    lay->addWidget(b);
    ConnectOptionBox(b, o.field);
  }

  pbxBubbleMsg = new QFrame(this);
  pbxBubbleMsg->setObjectName("pbxBubbleMsg");
  pbxBubbleMsg->setAutoFillBackground(true);
  pbxBubbleMsg->setFrameShape(QFrame::Box);
  SetHandColours(pbxBubbleMsg, "tip", [](QPalette& p, const QPalette& inherited) {
    p.setColor(QPalette::Window, inherited.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, inherited.color(QPalette::ToolTipText));
  });
  auto* title = new QLabel("Important!", pbxBubbleMsg);
  QFont f = title->font();
  f.setBold(true);
  f.setItalic(true);
  title->setFont(f);
  lblBubbleMsg = new QLabel(pbxBubbleMsg);
  lblBubbleMsg->setObjectName("lblBubbleMsg");
  lblBubbleMsg->setWordWrap(true);
  auto* bl = new QVBoxLayout(pbxBubbleMsg);
  bl->addWidget(title);
  bl->addWidget(lblBubbleMsg);
  pbxBubbleMsg->setFixedWidth(sfDRGOptions->sizeHint().width());
  lblBubbleMsg->setMinimumHeight(lblBubbleMsg->fontMetrics().lineSpacing() * 4);
  for (QWidget* w : sfDRGOptions->findChildren<QCheckBox*>()) drgColoured_.push_back(w);
  drgColoured_.push_back(chkLSNoDwell);
  drgColoured_.push_back(chkLSStateTrigActive);
}

void frmDRG::SetupFieldKeys(RampField f) {
  EntryFilter& e = Field(f)->Entry();
  e.SetChain(KeyChains::RealNoSign());
  switch (FieldInfo(f).conv) {
    case RampConv::Frequency:
      e.SetRule(FrequencyKeyRule);
      e.SetOtherKeyHook(FrequencyLengthHook);
      break;
    case RampConv::Phase:
      e.SetRule(OneSeparatorRule);  // "E" may be typed here
      break;
    case RampConv::Interval:
      e.SetRule(FrequencyKeyRule);  // no "E", one separator
      break;
  }
  connect(&e, &EntryFilter::Committed, this, [this, f] { FieldCommit(f); });
}

void frmDRG::GrayDRGControls(bool bGray) {
  for (QWidget* w : drgColoured_) SetGrayed(w, bGray);
  for (QAbstractButton* b : directions_->buttons()) b->setEnabled(!bGray);
}

void frmDRG::UpdateOpMode() {
  const int mode = GetOpMode();
  GrayPMControls(mode != 2);
  if (mode == 2)
    FlagPMErrors(WindowBoard() ? WindowBoard()->M() : Decimal(1), WindowBoard() ? WindowBoard()->N() : Decimal(250));
  GrayDRGControls(mode != 1);
  pbxBubbleMsg->setVisible(mode == 1);
  sfPMSetup->setVisible(mode == 2);
  sfDRGSetup->setVisible(mode != 2);
  sfDRGOptions->setVisible(mode != 2);
  cmdRampPreview->setVisible(mode != 2);
  SizeToContents();
}

void frmDRG::SizeToContents() {
  layout()->activate();
  adjustSize();
  FitFrame();
}

void frmDRG::FitFrame() {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (sub && !sub->isMaximized() && !sub->isMinimized() && sub->size() != sub->sizeHint()) sub->adjustSize();
}

void frmDRG::resizeEvent(QResizeEvent* event) {
  ChipPanel::resizeEvent(event);
  FitFrame();
}
