#include "panels/frmSTControl.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/gui/FormRegistry.h"
#include "chip/WordText.h"
#include "chip/mEvalBoard.h"
#include "chip/modEditDialogSubs.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "regmap/ChipRegs.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/Graying.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/ToneFields.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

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
  RegList = {kRegFTW, kRegPOW, kRegASF};
  BuildFrequencyGroup();
  BuildPhaseGroup();
  auto* buttons = MakeLoadReadButtons();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(sfFrequency);
  lay->addWidget(sfPhase);
  cmdFreqPlan = new QPushButton("Frequency Plan...", this);
  cmdFreqPlan->setObjectName("cmdFreqPlan");
  cmdFreqPlan->setToolTip("Where the images and the folded harmonics of this frequency land");
  connect(cmdFreqPlan, &QPushButton::clicked, this, [] { ShowForm("frmFreqPlan"); });
  auto* row = new QHBoxLayout;
  row->addWidget(cmdFreqPlan, 0, Qt::AlignBottom);
  row->addStretch(1);
  row->addWidget(buttons);
  lay->addLayout(row);
  SetupKeys();
  RegisterForm(this, "frmSTControl", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::SingleTone,
                  {.refresh = [this] { RefreshFormVals(); }, .modeChanged = [this] { UDOppMode(); }});
  RefreshFormVals();
}

void frmSTControl::BuildFrequencyGroup() {
  sfFrequency = new QGroupBox("Frequency", this);
  sfFrequency->setObjectName("sfFrequency");
  txtFreqSpinStepST =
      MakeStepBox(sfFrequency, "txtFreqSpinStepST", 7, "Number of tuning word LSB's to increment or decrement by.");
  vscFreqSpinST = new SpinButton(sfFrequency);
  vscFreqSpinST->setObjectName("vscFreqSpinST");
  txtOutFreqST = MakeFrequencyBox(sfFrequency, "txtOutFreqST");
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
  txtPhaseOffsetST = MakePhaseBox(sfPhase, "txtPhaseOffsetST");
  lblDegST = new QLabel("Deg", sfPhase);
  lblDegST->setObjectName("lblDegST");
  lblDegST->setMinimumWidth(lblMHzST->sizeHint().width());
  LayGroup(sfPhase, txtPhOSpinStepST, vscPhaseOSpinST, txtPhaseOffsetST, lblDegST);
  connect(vscPhaseOSpinST, &SpinButton::Change, this, &frmSTControl::vscPhaseOSpinST_Change);
  connect(txtPhaseOffsetST, &ValueBox::DoubleClicked, this, &frmSTControl::txtPhaseOffsetST_DblClick);
}

void frmSTControl::SetupKeys() {
  connect(&txtOutFreqST->Entry(), &EntryFilter::Committed, this, &frmSTControl::txtOutFreqST_Commit);
  connect(&txtPhaseOffsetST->Entry(), &EntryFilter::Committed, this, &frmSTControl::txtPhaseOffsetST_Commit);
}

void frmSTControl::RefreshFormVals() {
  RefreshGuard guard(*this);
  const double clk = BoardSysClk();
  ShowFTW(*txtOutFreqST, BinWord(GetNewRegLowBits(kRegFTW, kToneFTWBits)), clk);
  ShowPOW(*txtPhaseOffsetST, BinWord(GetNewRegLowBits(kRegPOW, kTonePOWBits)));
  UDOppMode();
}

void frmSTControl::UpdateOtherForms() { Routing().Refresh({Pane::Debug}); }

void frmSTControl::txtOutFreqST_Commit() {
  const std::string typed = TypedValue(*txtOutFreqST, "MHz");
  const long long w = CommitFrequencyBox(*txtOutFreqST);
  SetNewReg(kRegFTW, WordBin(w, kToneFTWBits));
  NoteTyped({kRegFTW, 0, kToneFTWBits}, static_cast<uint64_t>(w), typed);
  FocusLoadIfEnabled();
}

void frmSTControl::txtPhaseOffsetST_Commit() {
  const std::string typed = TypedValue(*txtPhaseOffsetST, "deg");
  const long long w = CommitPhaseBox(*txtPhaseOffsetST);
  SetNewRegLowBits(kRegPOW, WordBin(w, kTonePOWBits));
  NoteTyped(kFieldTonePOW, static_cast<uint64_t>(w), typed);
  FocusLoadIfEnabled();
}

void frmSTControl::vscFreqSpinST_Change(int value) {
  if (value == 0) return;
  WindowOp op(value > 0 ? "Single Tone Control: frequency step up" : "Single Tone Control: frequency step down");
  const long long w = SteppedWord(TagWord(txtOutFreqST->Tag()), StepValue(txtFreqSpinStepST), value, kToneFTWModulus);
  ShowFTW(*txtOutFreqST, w, BoardSysClk());
  SetNewReg(kRegFTW, WordBin(w, kToneFTWBits));
  LoadRegToChip(kRegFTW);
  PulseIOUpdate();
}

void frmSTControl::vscPhaseOSpinST_Change(int value) {
  if (value == 0) return;
  WindowOp op(value > 0 ? "Single Tone Control: phase step up" : "Single Tone Control: phase step down");
  const long long w = SteppedWord(TagWord(txtPhaseOffsetST->Tag()), StepValue(txtPhOSpinStepST), value, kPOWModulus);
  ShowPOW(*txtPhaseOffsetST, w);
  SetNewRegLowBits(kRegPOW, WordBin(w, kTonePOWBits));
  LoadRegToChip(kRegPOW);
  PulseIOUpdate();
}

void frmSTControl::txtOutFreqST_DblClick() {
  frmEditOutFreq::ShowEditDialog(*txtOutFreqST, "Edit output frequency", BoardSysClk(), kToneFTWBits, this);
  SetNewReg(kRegFTW, WordBin(TagWord(txtOutFreqST->Tag()), kToneFTWBits));
  FocusLoadAfterEditor();
}

void frmSTControl::txtPhaseOffsetST_DblClick() {
  frmEditPhaseOffset1::ShowEditDialog(*txtPhaseOffsetST, BoardSysClk(), this);
  SetNewRegLowBits(kRegPOW, WordBin(TagWord(txtPhaseOffsetST->Tag()), kTonePOWBits));
  FocusLoadAfterEditor();
}

void frmSTControl::UDOppMode() {
  const bool phaseRamp = FieldOf(GetNewReg(kRegCFR1), kFieldRampPhase) != 0;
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
