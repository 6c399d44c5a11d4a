#include "panels/frmSTControl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "panels/NumberText.h"
#include "panels/PanelRegs.h"
#include "panels/WordText.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "panels/gui/Graying.h"
#include "panels/gui/KeyChains.h"
#include "panels/gui/SpinButton.h"
#include "panels/mEvalBoard.h"
#include "panels/modEditDialogSubs.h"
#include "panels/modEditOutFreq.h"

namespace {
constexpr int kFTWBits = 32;
constexpr long long kFTWModulus = 1LL << kFTWBits;
constexpr int kPOWBits = 14;
constexpr int kRegFTW = 3;
constexpr int kRegPOW = 4;

QLineEdit* MakeStepBox(QWidget* parent, const char* name, int maxLen, const char* tip) {
  auto* box = new QLineEdit("1", parent);
  box->setObjectName(name);
  box->setMaxLength(maxLen);
  box->setToolTip(tip);
  box->setAlignment(Qt::AlignRight);
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(maxLen + 1, '0')) + 12);
  EntryFilter::Attach(box, KeyChains::WholeNoSign());
  return box;
}

long long StepValue(const QLineEdit* box) {
  double v = 0;
  return ParseNumber(box->text().toStdString(), v) ? static_cast<long long>(v) : 0;  // empty box: a step of 0
}

void LayGroup(QGroupBox* g, QWidget* step, QWidget* spin, QWidget* value, QWidget* unit) {
  auto* lay = new QHBoxLayout(g);
  lay->setContentsMargins(10, 14, 10, 10);
  lay->setSpacing(4);
  lay->addWidget(step);
  lay->addWidget(spin);
  lay->addSpacing(8);
  lay->addWidget(value, 1);
  lay->addWidget(unit);
}
}  // namespace

frmSTControl::frmSTControl(QWidget* parent) : ChipPanel(parent) {
  setObjectName("frmSTControl");
  setWindowTitle("Single Tone Control");
  RegList = {3, 4, 5};
  BuildFrequencyGroup();
  BuildPhaseGroup();
  auto* buttons = MakeLoadReadButtons();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(sfFrequency);
  lay->addWidget(sfPhase);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(buttons);
  lay->addLayout(row);
  SetupKeys();
  RegisterForm(this, "frmSTControl", [this] { RefreshFormVals(); });
  RefreshFormVals();
}

void frmSTControl::BuildFrequencyGroup() {
  sfFrequency = new QGroupBox("Frequency", this);
  sfFrequency->setObjectName("sfFrequency");
  txtFreqSpinStepST =
      MakeStepBox(sfFrequency, "txtFreqSpinStepST", 7, "Number of tuning word LSB's to increment or decrement by.");
  vscFreqSpinST = new SpinButton(sfFrequency);
  vscFreqSpinST->setObjectName("vscFreqSpinST");
  txtOutFreqST = new ValueBox(sfFrequency);
  txtOutFreqST->setObjectName("txtOutFreqST");
  txtOutFreqST->setText("0.000000000");
  txtOutFreqST->SetTag("0");
  txtOutFreqST->setToolTip("Output Frequency");
  txtOutFreqST->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  txtOutFreqST->setMinimumWidth(txtOutFreqST->fontMetrics().horizontalAdvance("0000.0000000000000") + 12);
  lblMHzST = new QLabel("MHz", sfFrequency);
  lblMHzST->setObjectName("lblMHzST");
  LayGroup(sfFrequency, txtFreqSpinStepST, vscFreqSpinST, txtOutFreqST, lblMHzST);
  connect(vscFreqSpinST, &SpinButton::Change, this, &frmSTControl::vscFreqSpinST_Change);
  connect(txtOutFreqST, &ValueBox::DoubleClicked, this, &frmSTControl::txtOutFreqST_DblClick);
}

void frmSTControl::BuildPhaseGroup() {
  sfPhase = new QGroupBox("Phase", this);
  sfPhase->setObjectName("sfPhase");
  txtPhOSpinStepST =
      MakeStepBox(sfPhase, "txtPhOSpinStepST", 3, "Number of phase word LSB's to increment or decrement by.");
  txtPhOSpinStepST->setFixedWidth(txtFreqSpinStepST->width());
  vscPhaseOSpinST = new SpinButton(sfPhase);
  vscPhaseOSpinST->setObjectName("vscPhaseOSpinST");
  txtPhaseOffsetST = new ValueBox(sfPhase);
  txtPhaseOffsetST->setObjectName("txtPhaseOffsetST");
  txtPhaseOffsetST->setText("0.000");
  txtPhaseOffsetST->SetTag("0");
  txtPhaseOffsetST->setToolTip("Phase Offset");
  txtPhaseOffsetST->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblDegST = new QLabel("Deg", sfPhase);
  lblDegST->setObjectName("lblDegST");
  lblDegST->setMinimumWidth(lblMHzST->sizeHint().width());
  LayGroup(sfPhase, txtPhOSpinStepST, vscPhaseOSpinST, txtPhaseOffsetST, lblDegST);
  connect(vscPhaseOSpinST, &SpinButton::Change, this, &frmSTControl::vscPhaseOSpinST_Change);
  connect(txtPhaseOffsetST, &ValueBox::DoubleClicked, this, &frmSTControl::txtPhaseOffsetST_DblClick);
}

void frmSTControl::SetupKeys() {
  EntryFilter& f = txtOutFreqST->Entry();
  f.SetChain(KeyChains::RealNoSign());
  f.SetRule(FrequencyKeyRule);
  // One more integer digit may be typed while the caret is left of the separator; the decimals stay limited.
  f.SetOtherKeyHook([](QLineEdit& box, int) {
    const int pos = SeparatorPos(box.text(), GetDecimalSepCode());
    if (pos >= 1 && pos <= 3 && box.cursorPosition() < pos)
      EntryFilter::Of(&box)->SetMaxLength(static_cast<int>(FormatFreq(0, kFTWBits, BoardSysClk()).size()) + 1);
  });
  connect(&f, &EntryFilter::Committed, this, &frmSTControl::txtOutFreqST_Commit);

  EntryFilter& p = txtPhaseOffsetST->Entry();
  p.SetChain(KeyChains::RealNoSign());
  p.SetRule(OneSeparatorRule);
  connect(&p, &EntryFilter::Committed, this, &frmSTControl::txtPhaseOffsetST_Commit);
}

void frmSTControl::ShowFTW(long long ftw, double sysClk) {
  txtOutFreqST->SetTag(std::to_string(ftw));
  txtOutFreqST->setText(
      QString::fromStdString(FormatFreq(CalcFout(Decimal(ftw), sysClk, kFTWBits).ToDouble(), kFTWBits, sysClk)));
}

void frmSTControl::ShowPOW(long long pow) {
  txtPhaseOffsetST->SetTag(std::to_string(pow));
  txtPhaseOffsetST->setText(QString::fromStdString(FormatMask(CalcPhaseDeg(static_cast<double>(pow)), "0.000")));
}

void frmSTControl::RefreshFormVals() {
  RefreshGuard guard(*this);
  const double clk = BoardSysClk();
  ShowFTW(BinWord(GetNewRegLowBits(kRegFTW, kFTWBits)), clk);
  ShowPOW(BinWord(GetNewRegLowBits(kRegPOW, kPOWBits)));
  UDOppMode();
}

void frmSTControl::UpdateOtherForms() { RefreshForm("frmDebug"); }

void frmSTControl::ApplyFreqLengthLimitAfterCommit() {
  const QString t = txtOutFreqST->text();
  const int pos = SeparatorPos(t, GetDecimalSepCode());
  if (pos <= 3) txtOutFreqST->Entry().SetMaxLength(static_cast<int>(t.size()));
}

void frmSTControl::txtOutFreqST_Commit() {
  const double clk = BoardSysClk();
  double f = 0;
  if (!ParseNumber(txtOutFreqST->text().toStdString(), f)) {
    txtOutFreqST->setText(QString::fromStdString(FormatFreq(0, kFTWBits, clk)));
    f = 0;
  }
  if (f >= clk) {
    notifier().MsgBox("The DDS output frequency can not exceed the system clock.", "Output Frequency to High!!!",
                      MsgIcon::Information);
    f = CalcFout(TwoPow(kFTWBits) - Decimal(1), clk, kFTWBits).ToDouble();
  }
  const Decimal ftw = CalcFTW(f, clk, kFTWBits);
  const long long w = ftw.ToInt64();
  ShowFTW(w, clk);
  ApplyFreqLengthLimitAfterCommit();
  SetNewReg(kRegFTW, WordBin(w, kFTWBits));
  FocusLoadIfEnabled();
}

void frmSTControl::txtPhaseOffsetST_Commit() {
  const double m = CalcPhaseDeg(kPOWMax);
  const std::string mText = FormatMask(m, "0.000");
  double v = 0;
  if (!ParseNumber(txtPhaseOffsetST->text().toStdString(), v)) v = 0;
  double shownMax = 0;
  ParseNumber(mText, shownMax);
  if (v > shownMax) {
    txtPhaseOffsetST->setText(QString::fromStdString(mText));
    v = shownMax;
    notifier().MsgBox("The vaid range for the Phase Offset is " + FormatMask(0, "0.000") + " Deg to " + mText +
                          " Deg.\r\nThe value entered has been clipped!",
                      "Maximum Phase Offset Exceeded!!!", MsgIcon::Information);
  }
  const int pow = CalcPOW(v);
  ShowPOW(pow);
  txtPhaseOffsetST->selectAll();
  SetNewRegLowBits(kRegPOW, WordBin(pow, kPOWBits));
  FocusLoadIfEnabled();
}

void frmSTControl::vscFreqSpinST_Change(int value) {
  if (value == 0) return;
  const long long step = StepValue(txtFreqSpinStepST);
  long long w = TagWord(txtOutFreqST->Tag()) + (value > 0 ? step : -step);
  if (w > kFTWModulus - 1) w -= kFTWModulus;
  if (w < 0) w += kFTWModulus;
  ShowFTW(w, BoardSysClk());
  SetNewReg(kRegFTW, WordBin(w, kFTWBits));
  LoadRegToChip(kRegFTW);
  PulseIOUpdate();
}

void frmSTControl::vscPhaseOSpinST_Change(int value) {
  if (value == 0) return;
  const long long step = StepValue(txtPhOSpinStepST);
  long long w = TagWord(txtPhaseOffsetST->Tag()) + (value > 0 ? step : -step);
  if (w > kPOWMax) w -= kPOWModulus;
  if (w < 0) w += kPOWModulus;
  ShowPOW(w);
  SetNewRegLowBits(kRegPOW, WordBin(w, kPOWBits));
  LoadRegToChip(kRegPOW);
  PulseIOUpdate();
}

void frmSTControl::txtOutFreqST_DblClick() {
  frmEditOutFreq::ShowEditDialog(*txtOutFreqST, "Edit output frequency", BoardSysClk(), kFTWBits, this);
  SetNewReg(kRegFTW, WordBin(TagWord(txtOutFreqST->Tag()), kFTWBits));
}

void frmSTControl::txtPhaseOffsetST_DblClick() {
  frmEditPhaseOffset1::ShowEditDialog(*txtPhaseOffsetST, BoardSysClk(), this);
  SetNewRegLowBits(kRegPOW, WordBin(TagWord(txtPhaseOffsetST->Tag()), kPOWBits));
  FocusLoadIfEnabled();
}

void frmSTControl::UDOppMode() {
  std::string reg0 = GetNewReg(0);
  const bool phaseRamp = reg0.size() > 12 && reg0[reg0.size() - 1 - 12] != '0';  // ramp destination, bit 12
  switch (GetOpMode()) {
    case 1:
      GrayFrequency(!phaseRamp);
      GrayPhase(phaseRamp);
      break;
    case 2:
      GrayFrequency(true);
      GrayPhase(false);
      break;
    case 3:
      GrayForm(true);
      break;
    default:
      GrayForm(false);
  }
}

void frmSTControl::GrayForm(bool bGray) {
  GrayFrequency(bGray);
  GrayPhase(bGray);
}

void frmSTControl::GrayFrequency(bool bGray) {
  for (QWidget* w :
       {static_cast<QWidget*>(txtFreqSpinStepST), static_cast<QWidget*>(txtOutFreqST), static_cast<QWidget*>(lblMHzST)})
    SetGrayed(w, bGray);
}

void frmSTControl::GrayPhase(bool bGray) {
  for (QWidget* w : {static_cast<QWidget*>(txtPhOSpinStepST), static_cast<QWidget*>(txtPhaseOffsetST),
                     static_cast<QWidget*>(lblDegST)})
    SetGrayed(w, bGray);
}
