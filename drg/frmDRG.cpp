// The DRG window's behaviour: refresh from the registers, the ramp fields and their editors, the control bits, the
// direction buttons and the LOAD/READ hooks.
#include "drg/frmDRG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <algorithm>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/NumberText.h"
#include "chip/WordText.h"
#include "chip/mEvalBoard.h"
#include "drg/frmEditDRGRampRate.h"
#include "drg/frmRampPreview.h"
#include "panels/frmEditOutFreq.h"
#include "panels/frmEditPhaseOffset1.h"
#include "regmap/ChipRegs.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {
// A one-bit field of RegMapNew (0 without a board).
int NewBit(RegField f) { return static_cast<int>(GetNewFieldValue(f)); }

// Fields whose bits the modulus group shows too (register 6 and register 7 bits 31..0).
bool SharedWithModulus(RampField f) {
  return f == RampField::Freq0 || f == RampField::Freq1 || f == RampField::RisingDFW || f == RampField::Phase0 ||
         f == RampField::Phase1 || f == RampField::RisingDPW;
}

// How the command log names a direction button.
const char* DirectionCaption(RampDirection d) {
  switch (d) {
    case RampDirection::Up:
      return "Up";
    case RampDirection::Down:
      return "Down";
    case RampDirection::Bidirectional:
      return "Bi-Dir";
    case RampDirection::Stop:
      break;
  }
  return "Stop";
}

const char* EditorCaption(RampField f) {
  switch (f) {
    case RampField::Freq0:
      return "Edit Sweep Frequency 0";
    case RampField::Freq1:
      return "Edit Sweep Frequency 1";
    case RampField::RisingDFW:
      return "Edit Sweep Rising Step Size";
    case RampField::FallingDFW:
      return "Edit Sweep Falling Step Size";
    case RampField::RisingRR:
      return "Edit Rising Step Interval";
    case RampField::FallingRR:
      return "Edit Falling Step Interval";
    default:
      return "";
  }
}
}  // namespace

void frmDRG::ConnectOptionBox(QCheckBox* box, RegField field) {
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (Refreshing) return;
    SetNewFieldValue(field, on ? 1 : 0);
    emit RampChanged();
  });
}

void frmDRG::RefreshFormVals() {
  {
    RefreshGuard guard(*this);
    lstLSDest->setCurrentRow(NewBit(kFieldRampPhase));
    chkDCOutputActive->setChecked(NewBit(kFieldRampDCOutput));
    chkAutoClrFreqAccum->setChecked(NewBit(kFieldAutoClearRamp));
    chkClrFreqAccum->setChecked(NewBit(kFieldClearRamp));
    chkLoadSRRonIOUD->setChecked(NewBit(kFieldLoadRampRateOnUpdate));
    chkLSNoDwell->setChecked(NewBit(kFieldRampNoDwell));
    chkLSStateTrigActive->setChecked(NewBit(kFieldRampStateTrigger));
    optStop->setText(chkLSStateTrigActive->isChecked() ? "Stop" : "Reset");
    UdPMRegValDisplays();
    RegsUpdateFoutPM();
    RefreshLSParmDisplays();
    UpdateSweepParams();
    SetBubbleText();
    SelectDirection(WindowBoard() ? BoardActiveProfile() : -1);
  }
  UpdateOpMode();
  emit RampChanged();
}

void frmDRG::SelectDirection(int profile) {
  // Profile bit 2 does not count: 5 is Up, 6 Down, 7 Bi-Dir, 4 Stop. Anything else selects none.
  directions_->setExclusive(false);
  for (QAbstractButton* b : directions_->buttons()) b->setChecked(false);
  directions_->setExclusive(true);
  if (profile >= 0 && profile <= 7) directions_->button(ProfileOf(DirectionOfProfile(profile)))->setChecked(true);
}

void frmDRG::RefreshLSParmDisplays() {
  const double clk = BoardSysClk();
  for (const RampFieldInfo& info : kRampFields) {
    const long long w = ReadFieldWord(info.field);
    Field(info.field)->SetTag(std::to_string(w));
    Field(info.field)->setText(QString::fromStdString(FieldText(info, w, clk)));
  }
}

void frmDRG::UpdateSweepParams() {
  const bool phase = NewBit(kFieldRampPhase) == 1;
  fraSweepWord0[1]->setVisible(phase);
  fraSweepWord1[1]->setVisible(phase);
  fraSweepWord0[0]->setVisible(!phase);
  fraSweepWord1[0]->setVisible(!phase);
}

void frmDRG::SetBubbleText() {
  lblBubbleMsg->setText(lstLSDest->currentRow() == 1
                            ? "When ramping phase, the frequency value on the Single Tone Control window, sets the "
                              "output frequency."
                            : "When ramping frequency, the phase value on the Single Tone Control window, sets the "
                              "phase of the output waveform.");
}

void frmDRG::lstLSDest_Click() {
  if (!Refreshing && lstLSDest->currentRow() >= 0)
    SetNewFieldValue(kFieldRampPhase, lstLSDest->currentRow() == 1 ? 1 : 0);
  SetBubbleText();
  UpdateSweepParams();
  RefreshLSParmDisplays();
  Routing().ModeChanged({Pane::SingleTone});
  if (!Refreshing) emit RampChanged();
}

void frmDRG::UpdateFreqsAndRRs() {
  const double clk = BoardSysClk();
  for (const RampFieldInfo& info : kRampFields) {
    if (info.conv == RampConv::Phase) continue;  // degrees do not depend on the clock
    Field(info.field)->setText(QString::fromStdString(FieldText(info, TagWord(Field(info.field)->Tag()), clk)));
  }
  if (WindowBoard()) {
    const Decimal m = WindowBoard()->M();
    const Decimal n = WindowBoard()->N();
    if (!m.IsZero() && !n.IsZero() && n > m)
      txtOutputFreqPM->setText(QString::fromStdString(FormatMask(CalcFoMN(m, n, clk), "0.000000000")));
  }
  emit RampChanged();
}

void frmDRG::FieldCommit(RampField f) {
  ValueBox* box = Field(f);
  const RampFieldInfo& info = FieldInfo(f);
  cQD4107EvalBd* bd = WindowBoard();
  const std::string typed = box->text().toStdString();
  const std::string typedValue = TypedValue(*box, info.conv == RampConv::Phase ? "deg" : info.unit);
  const RampEntry e = bd ? EnterRampField(*bd, f, typed) : ApplyRampEntry(info, typed, 0);
  NoteTyped({info.reg, info.lsb(), info.width}, static_cast<uint64_t>(e.word), typedValue);
  box->setText(QString::fromStdString(e.text));
  box->SetTag(std::to_string(e.word));
  if (info.conv == RampConv::Frequency) LimitFrequencyLengthAfterCommit(*box);
  if (info.conv == RampConv::Phase) box->selectAll();
  const bool entered = box->hasFocus();  // Enter, not the focus leaving for another control
  AfterFieldStored(f);
  if (entered) FocusLoadIfEnabled();
}

void frmDRG::AfterFieldStored(RampField f) {
  WriteFieldWord(f, TagWord(Field(f)->Tag()));
  if (SharedWithModulus(f)) UdPMRegValDisplays();
  emit RampChanged();
}

void frmDRG::FieldDblClick(RampField f) {
  ValueBox* box = Field(f);
  const double clk = BoardSysClk();
  switch (FieldInfo(f).conv) {
    case RampConv::Frequency:
      frmEditOutFreq::ShowEditDialog(*box, EditorCaption(f), clk, kRampFreqBits, this);
      break;
    case RampConv::Phase:
      frmEditPhaseOffset1::ShowEditDialog(*box, clk, this);
      break;
    case RampConv::Interval:
      frmEditDRGRampRate::ShowEditDialog(*box, EditorCaption(f), clk, this);
      break;
  }
  AfterFieldStored(f);
  FocusLoadAfterEditor();
}

void frmDRG::DirectionClick(RampDirection direction) {
  if (Refreshing || !WindowBoard()) return;
  WindowOp op(std::string("DRG: ramp direction ") + DirectionCaption(direction));
  const bool switched = SetBoardActiveProfile(ProfileOf(direction));
  UpdateOtherForms();
  emit RampChanged();
  // Offline the direction only lives in the board object; with a board it must reach the chip or be reported.
  if (!switched && G().gUSBConnected)
    notifier().MsgBox("The ramp direction could not be set on the evaluation board.", {}, MsgIcon::Warning);
}

bool frmDRG::RegisterDiffers(int address, const std::string& sNew, const std::string& sCur) const {
  // Register 0: the bits this window owns, and bit 13; the Control window's bits (ramp enable, modes, ...) do not
  // count.
  if (address == kRegCFR1)
    return FieldsDiffer(sNew, sCur,
                        {kFieldClearRamp, kFieldRampBit13, kFieldRampPhase, kFieldRampDCOutput, kFieldRampStateTrigger,
                         kFieldRampNoDwell, kFieldLoadRampRateOnUpdate, kFieldAutoClearRamp});
  return sNew != sCur;
}

void frmDRG::AfterRead() {
  RefreshFormVals();
  UpdateOtherForms();
}

void frmDRG::UpdateOtherForms() { Routing().Refresh({Pane::Debug, Pane::Profile, Pane::Control}); }

void frmDRG::ShowRampPreview() {
  if (!preview_) {
    preview_ = new frmRampPreview(*this);
    // Beside this window in the main window's area when there is one, else a window of its own.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub && sub->mdiArea()) {
      QMdiSubWindow* own = sub->mdiArea()->addSubWindow(preview_);
      own->setAttribute(Qt::WA_DeleteOnClose);
      own->setWindowIcon(sub->windowIcon());
      own->show();
      // Beside this window where it fits, else as far right as the area allows: never outside what is visible.
      const QSize area = sub->mdiArea()->viewport()->size();
      own->resize(own->size().boundedTo(area).expandedTo(own->minimumSizeHint()));
      const QPoint want = sub->geometry().topRight() + QPoint(4, 0);
      own->move(std::max(0, std::min(want.x(), area.width() - own->width())),
                std::max(0, std::min(want.y(), area.height() - own->height())));
    } else {
      preview_->setAttribute(Qt::WA_DeleteOnClose);
      preview_->setWindowFlag(Qt::Window);
    }
  }
  BringPreviewToFront();
}

void frmDRG::BringPreviewToFront() {
  // An open preview may be covered by other windows or minimised: the button brings it back in front, active.
  if (auto* own = qobject_cast<QMdiSubWindow*>(preview_->parentWidget()); own && own->mdiArea()) {
    if (own->isMinimized()) own->showNormal();
    own->show();
    own->mdiArea()->setActiveSubWindow(own);
    own->raise();
    return;
  }
  if (preview_->isMinimized()) preview_->showNormal();
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}
