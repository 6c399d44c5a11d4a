#include "panels/frmProfile.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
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
#include "widgets/gui/TitleFrame.h"
#include "widgets/gui/ToneFields.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

constexpr int kFTWLsb = kFieldProfileFTW.lsb;
constexpr int kPOWLsb = kFieldProfilePOW.lsb;
constexpr int kDirectSwitchMode = 3;
// The palette's colours of an active and of an inactive title bar.
constexpr QPalette::ColorRole kActiveFrameRole = QPalette::Highlight;
constexpr QPalette::ColorRole kInactiveFrameRole = QPalette::Dark;

int Reg(int k) { return ProfileReg(k); }

QString Caption(int k, bool active) { return QString("PROFILE %1").arg(k + 1) + (active ? " - ACTIVE" : ""); }

QString Indexed(const char* name, int k) { return QString("%1_%2").arg(name).arg(k); }

QLabel* MakeLabel(QWidget* parent, const char* name, int k, const char* text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(Indexed(name, k));
  return l;
}

}  // namespace

frmProfile::frmProfile(QWidget* parent) : ChipPanel(parent) {
  setObjectName("frmProfile");
  setWindowTitle("Profile");
  for (int k = 0; k < kProfiles; ++k) RegList.push_back(Reg(k));
  for (int k = 0; k < kProfiles; ++k) BuildProfileGroup(k);
  BuildControlGroup();
  LayOut();
  RegisterForm(this, "frmProfile", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::Profile, {.refresh = [this] { RefreshFormVals(); }});
  RefreshFormVals();
}

void frmProfile::BuildProfileGroup(int k) {
  auto* g = new TitleFrame(Caption(k, false), this);
  sfProfile[k] = g;
  g->setObjectName(Indexed("sfProfile", k));
  g->SetFrameRole(kInactiveFrameRole);
  lblProfile[k] = g->Title();
  lblProfile[k]->setObjectName(Indexed("lblProfile", k));

  QWidget* body = g->Body();
  lblOutFreqST[k] = MakeLabel(body, "lblOutFreqST", k, "Output Freq:");
  txtOutFreqST[k] = MakeFrequencyBox(body, Indexed("txtOutFreqST", k));
  lblMHzST[k] = MakeLabel(body, "lblMHzST", k, "MHz");
  lblPhaseOffsetST[k] = MakeLabel(body, "lblPhaseOffsetST", k, "Phase Offset:");
  txtPhOSpinStepST[k] =
      MakeStepBox(body, Indexed("txtPhOSpinStepST", k), 3, "Number of phase word LSB's to increment or decrement by.");
  vscPhaseOSpinST[k] = new SpinButton(body);
  vscPhaseOSpinST[k]->setObjectName(Indexed("vscPhaseOSpinST", k));
  txtPhaseOffsetST[k] = MakePhaseBox(body, Indexed("txtPhaseOffsetST", k));
  lblDegST[k] = MakeLabel(body, "lblDegST", k, "Deg");

  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(8, 6, 8, 8);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(6);
  grid->addWidget(lblOutFreqST[k], 0, 0);
  grid->addWidget(txtOutFreqST[k], 0, 1, 1, 3);
  grid->addWidget(lblMHzST[k], 0, 4);
  grid->addWidget(lblPhaseOffsetST[k], 1, 0);
  grid->addWidget(txtPhOSpinStepST[k], 1, 1);
  grid->addWidget(vscPhaseOSpinST[k], 1, 2);
  grid->addWidget(txtPhaseOffsetST[k], 1, 3);
  grid->addWidget(lblDegST[k], 1, 4);
  grid->setColumnStretch(3, 1);

  connect(&txtOutFreqST[k]->Entry(), &EntryFilter::Committed, this, [this, k] { txtOutFreqST_Commit(k); });
  connect(&txtPhaseOffsetST[k]->Entry(), &EntryFilter::Committed, this, [this, k] { txtPhaseOffsetST_Commit(k); });
  connect(vscPhaseOSpinST[k], &SpinButton::Change, this, [this, k](int v) { vscPhaseOSpinST_Change(k, v); });
  connect(txtOutFreqST[k], &ValueBox::DoubleClicked, this, [this, k] { txtOutFreqST_DblClick(k); });
  connect(txtPhaseOffsetST[k], &ValueBox::DoubleClicked, this, [this, k] { txtPhaseOffsetST_DblClick(k); });
}

void frmProfile::BuildControlGroup() {
  sfProfileControl = new QGroupBox("Control", this);
  sfProfileControl->setObjectName("sfProfileControl");
  profileSel_ = new QButtonGroup(this);
  auto* lay = new QVBoxLayout(sfProfileControl);
  lay->setContentsMargins(10, 14, 10, 10);
  for (int k = 0; k < kProfiles; ++k) {
    auto* opt = new QRadioButton(Caption(k, true), sfProfileControl);
    // Wide enough for the marked caption, so that moving the marking never reflows the window.
    opt->setMinimumWidth(opt->sizeHint().width());
    opt->setText(Caption(k, false));
    opt->setObjectName(Indexed("optProfileSel", k));
    optProfileSel[k] = opt;
    profileSel_->addButton(opt, k);
    lay->addWidget(opt);
    connect(opt, &QRadioButton::toggled, this, [this, k](bool on) {
      if (on) optProfileSel_Click(k);
    });
  }
}

void frmProfile::LayOut() {
  auto* profiles = new QGridLayout;
  profiles->setSpacing(8);
  for (int k = 0; k < kProfiles; ++k) profiles->addWidget(sfProfile[k], k / 2, k % 2);
  auto* side = new QVBoxLayout;
  side->addWidget(sfProfileControl);
  side->addStretch(1);
  side->addWidget(MakeLoadReadButtons(), 0, Qt::AlignRight);
  auto* lay = new QHBoxLayout(this);
  lay->addLayout(profiles, 1);
  lay->addSpacing(4);
  lay->addLayout(side);
}

void frmProfile::RefreshFormVals() {
  RefreshGuard guard(*this);
  const double clk = BoardSysClk();
  // Selecting runs the option's handler, which only remarks the window while Refreshing is set.
  QRadioButton* active = optProfileSel[BoardActiveProfile() & 7];
  if (!active->isChecked()) active->setChecked(true);
  for (int k = 0; k < kProfiles; ++k) {
    ShowFTW(*txtOutFreqST[k], BinWord(GetNewRegField(Reg(k), kFTWLsb, kToneFTWBits)), clk);
    ShowPOW(*txtPhaseOffsetST[k], BinWord(GetNewRegField(Reg(k), kPOWLsb, kTonePOWBits)));
  }
  GrayForm(GetOpMode() != kDirectSwitchMode);
  HilightActiveProfile();
}

void frmProfile::UpdateOtherForms() { Routing().Refresh({Pane::Debug, Pane::DRG}); }

void frmProfile::optProfileSel_Click(int k) {
  WindowOp op("Profile: select PROFILE " + std::to_string(k + 1) + " (profile " + std::to_string(k) + ")");
  const bool switched = Refreshing || SetBoardActiveProfile(k);
  HilightActiveProfile();
  UpdateOtherForms();
  // Offline the selection only lives in the board object; with a board it must reach the chip or be reported.
  if (!switched && G().gUSBConnected) ShowActiveProfileFailure();
}

void frmProfile::ShowActiveProfileFailure() {
  notifier().MsgBox("The profile could not be selected on the evaluation board.", {}, MsgIcon::Warning);
}

void frmProfile::HilightActiveProfile() {
  const bool directSwitch = GetOpMode() == kDirectSwitchMode;
  for (int b = 0; b < kProfiles; ++b) {
    if (optProfileSel[b]->text().contains("ACTIVE")) {
      MarkProfile(b, false, directSwitch);
      break;
    }
  }
  MarkProfile(BoardActiveProfile() & 7, true, directSwitch);
}

void frmProfile::MarkProfile(int k, bool active, bool directSwitch) {
  lblProfile[k]->setText(Caption(k, active));
  optProfileSel[k]->setText(Caption(k, active));
  if (!active) {
    sfProfile[k]->SetTitleTone(std::nullopt);
    sfProfile[k]->SetFrameRole(kInactiveFrameRole);
    SetGrayed(optProfileSel[k], !directSwitch);
  } else if (directSwitch) {
    // Orange in the shade that reads on the band and on the window, light or dark.
    sfProfile[k]->SetTitleTone(ActiveTextColour());
    SetTextTone(optProfileSel[k], ActiveTextColour());
    sfProfile[k]->SetFrameRole(kActiveFrameRole);
  }
}

void frmProfile::GrayForm(bool bGray) {
  for (int k = 0; k < kProfiles; ++k) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblOutFreqST[k], lblMHzST[k], lblPhaseOffsetST[k], lblDegST[k],
                                         optProfileSel[k], txtOutFreqST[k], txtPhOSpinStepST[k], txtPhaseOffsetST[k]})
      SetGrayed(w, bGray);
  }
}

void frmProfile::txtOutFreqST_Commit(int k) {
  const std::string typed = TypedValue(*txtOutFreqST[k], "MHz");
  const long long w = CommitFrequencyBox(*txtOutFreqST[k]);
  SetNewRegField(Reg(k), kFTWLsb, WordBin(w, kToneFTWBits));
  NoteTyped(InProfile(kFieldProfileFTW, k), static_cast<uint64_t>(w), typed);
  // Only Enter hands the focus on to LOAD; leaving the box leaves the focus where the user put it.
  if (txtOutFreqST[k]->hasFocus()) FocusLoadIfEnabled();
}

// A committed phase keeps the focus in its box (the frequency hands it on to LOAD).
void frmProfile::txtPhaseOffsetST_Commit(int k) {
  const std::string typed = TypedValue(*txtPhaseOffsetST[k], "deg");
  const long long w = CommitPhaseBox(*txtPhaseOffsetST[k]);
  SetNewRegField(Reg(k), kPOWLsb, WordBin(w, kTonePOWBits));
  NoteTyped(InProfile(kFieldProfilePOW, k), static_cast<uint64_t>(w), typed);
}

void frmProfile::vscPhaseOSpinST_Change(int k, int value) {
  if (value == 0) return;
  WindowOp op("Profile: PROFILE " + std::to_string(k + 1) + (value > 0 ? " phase step up" : " phase step down"));
  const long long w =
      SteppedWord(TagWord(txtPhaseOffsetST[k]->Tag()), StepValue(txtPhOSpinStepST[k]), value, kPOWModulus);
  ShowPOW(*txtPhaseOffsetST[k], w);
  SetNewRegField(Reg(k), kPOWLsb, WordBin(w, kTonePOWBits));
  LoadRegToChip(Reg(k));
  PulseIOUpdate();
}

void frmProfile::txtOutFreqST_DblClick(int k) {
  frmEditOutFreq::ShowEditDialog(*txtOutFreqST[k], "Edit output frequency", BoardSysClk(), kToneFTWBits, this);
  SetNewRegField(Reg(k), kFTWLsb, WordBin(TagWord(txtOutFreqST[k]->Tag()), kToneFTWBits));
  FocusLoadAfterEditor();
}

void frmProfile::txtPhaseOffsetST_DblClick(int k) {
  frmEditPhaseOffset1::ShowEditDialog(*txtPhaseOffsetST[k], BoardSysClk(), this);
  SetNewRegField(Reg(k), kPOWLsb, WordBin(TagWord(txtPhaseOffsetST[k]->Tag()), kTonePOWBits));
  FocusLoadAfterEditor();
}

QColor frmProfile::ActiveFrameColour() const { return palette().color(QPalette::Active, kActiveFrameRole); }

QColor frmProfile::InactiveFrameColour() const { return palette().color(QPalette::Active, kInactiveFrameRole); }

QColor frmProfile::TitleTextColour() const { return palette().color(QPalette::Active, QPalette::HighlightedText); }
