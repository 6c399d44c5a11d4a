#include "panels/frmControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <charconv>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/ClockRange.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/NumberText.h"
#include "chip/mEvalBoard.h"
#include "regmap/ChipRegs.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

constexpr double kMaxRset = 10000.0;
// A committed Rset of 0 falls back to the board's own starting value, the default the message promises.
constexpr const char* kDefaultRsetText = "4620";

cQD4107EvalBd* Board() { return WindowBoard(); }

// The field's value in RegMapNew as the controls take it (no field here is wider than 10 bits).
int NewField(RegField f) { return static_cast<int>(GetNewFieldValue(f)); }

// A number as the user reads it: the shortest text that gives the value back, with the locale separator.
std::string PlainNumber(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
  const auto point = s.find('.');
  if (point != std::string::npos) s.replace(point, 1, GetDecimalSep());
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Refresh and the other windows.

void frmControl::RefreshFormVals() {
  cQD4107EvalBd* bd = Board();
  if (bd == nullptr) return;
  RefreshGuard guard(*this);
  txtExtClock->setText(QString::fromStdString(FormatMask(bd->ExternalClkFreq(), "0.000000000")));
  CheckExtClock(false);

  cmbClockInputMode->setCurrentIndex(NewField(kFieldClockInput));
  cmbMultiVal->setCurrentIndex(NewField(kFieldPLLN));
  for (const BitBox& b : bitBoxes_) {
    const int bit = NewField(b.field);
    b.box->setChecked(b.inverted ? bit == 0 : bit == 1);
  }
  optWaveSelect[NewField(kFieldWaveSelect)]->setChecked(true);
  lsbExtPD->setCurrentRow(NewField(kFieldExtPowerDown));
  lsbLSBFirst->setCurrentRow(NewField(kFieldLSBFirst));

  bd->ReadPortBuffVal(0);
  chkEXTPD->setChecked(bd->PwrDwnCtl() != 0);

  RefreshClockDependents();

  txtDACRsetVal->setText(QString::fromStdString(PlainNumber(bd->DACRset())));
  UdDACOutCurrent();
  UdDACCurRange();
  UdPLLLock();
}

void frmControl::UpdateOtherForms() { Routing().Refresh({Pane::Profile, Pane::DRG, Pane::SingleTone, Pane::Debug}); }

// ---------------------------------------------------------------------------------------------------------------
// Bit controls.

void frmControl::BitBoxToggled(const BitBox& b) {
  if (Refreshing || Board() == nullptr) return;
  const bool checked = b.box->isChecked();
  SetNewFieldValue(b.field, (checked != b.inverted) ? 1 : 0);
  RunAfter(b.after);
}

void frmControl::RunAfter(After after) {
  if (after == After::ClockRefresh) RefreshClockDependents();
  if (after == After::OtherForms) UpdateOtherForms();
}

void frmControl::cmbClockInputMode_Click() {
  if (Refreshing) return;
  const int index = cmbClockInputMode->currentIndex();
  if (index >= 0) SetNewFieldValue(kFieldClockInput, index);
  RefreshClockDependents();
}

void frmControl::cmbMultiVal_Click() {
  if (Refreshing) return;
  const int index = cmbMultiVal->currentIndex();
  if (index >= 0) SetNewFieldValue(kFieldPLLN, index);
  RefreshClockDependents();
}

// The bit order is written even while refreshing: it writes what it shows, which keeps the register and the list
// in step.
void frmControl::lsbLSBFirst_Click() {
  const int row = lsbLSBFirst->currentRow();
  if (row >= 0) SetNewFieldValue(kFieldLSBFirst, row);
}

void frmControl::lsbExtPD_Click() {
  if (Refreshing) return;
  const int row = lsbExtPD->currentRow();
  if (row >= 0) SetNewFieldValue(kFieldExtPowerDown, row);
}

void frmControl::optWaveSelect_Click(int index) {
  if (Refreshing || !optWaveSelect[index]->isChecked()) return;
  SetNewFieldValue(kFieldWaveSelect, index);
}

void frmControl::chkEXTPD_Click() {
  if (Refreshing || Board() == nullptr) return;
  WindowOp op(std::string("Control Window: external power-down pin ") + (chkEXTPD->isChecked() ? "high" : "low"));
  Board()->SetPwrDwnCtl(chkEXTPD->isChecked() ? 1 : 0);
  Board()->WritePortBuffVal(0);
  UpdateOtherForms();
}

// ---------------------------------------------------------------------------------------------------------------
// External clock.

void frmControl::CheckExtClock(bool store) {
  double v = 0;
  // The same range as a setup file's and the command-line tool's: no clock far below any oscillator enters.
  const bool ok = ParseNumber(txtExtClock->text().toStdString(), v) && !ExternalClockProblem(v);
  lblErr[0]->setVisible(!ok);
  if (ok && store && Board() != nullptr) Board()->SetExternalClkFreq(v);
}

void frmControl::txtExtClock_Change() {
  CheckExtClock(true);
  RefreshClockDependents();
}

void frmControl::txtExtClock_Commit() {
  double v = 0;
  if (ParseNumber(txtExtClock->text().toStdString(), v))
    txtExtClock->setText(QString::fromStdString(FormatMask(v, "0.000000000")));
  // The board runs on the value shown, not on digits the box no longer shows; and a text that arrived without a
  // keystroke (set by the program) gets the edit rule too.
  txtExtClock_Change();
}

// ---------------------------------------------------------------------------------------------------------------
// DAC full-scale current.

int frmControl::DACWord() const { return NewField(kFieldDACWord); }

void frmControl::StoreDACWord(int w) { SetNewFieldValue(kFieldDACWord, w); }

void frmControl::SetRangeLabelRed(bool red) {
  SetTextTone(lblDACCurRange, red ? std::optional<QColor>(FromBGR(G().gLEDRedOn)) : std::nullopt);
}

void frmControl::UdDACCurRange() {
  if (Board() == nullptr) return;
  const double rset = Board()->DACRset();
  lblDACCurRange->setText(QString::fromStdString("(" + FormatMask(1000 * CalcDACCurrent(0, rset), "0.000") + "mA - " +
                                                 FormatMask(1000 * CalcDACCurrent(kDACWordMax, rset), "0.000") +
                                                 "mA)"));
}

void frmControl::UdDACOutCurrent() {
  if (inUdDACOutCurrent_ || Board() == nullptr) return;
  inUdDACOutCurrent_ = true;
  const double mA = 1000 * CalcDACCurrent(DACWord(), Board()->DACRset());
  txtDACOutCurrent->setText(QString::fromStdString(FormatMask(mA, "0.000000")));
  inUdDACOutCurrent_ = false;
}

void frmControl::txtDACOutCurrent_Change() {
  if (Board() == nullptr) return;
  double mA = 0;
  if (!ParseNumber(txtDACOutCurrent->text().toStdString(), mA)) {
    lblErr[5]->setVisible(true);
    return;
  }
  const int w = CalcDACWord(mA / 1000, Board()->DACRset());
  if (w < 0) {
    SetRangeLabelRed(true);
    lblErr[5]->setVisible(true);
    return;
  }
  SetRangeLabelRed(false);
  lblErr[5]->setVisible(false);
  StoreDACWord(w);
}

void frmControl::txtDACOutCurrent_Commit() {
  if (Board() == nullptr) return;
  const std::string typed = TypedValue(*txtDACOutCurrent, "mA");
  double mA = 0;
  if (!ParseNumber(txtDACOutCurrent->text().toStdString(), mA)) {
    lblErr[5]->setVisible(true);  // as the edit rule marks it, also for a text set without a keystroke
    return;
  }
  const int w = CalcDACWord(mA / 1000, Board()->DACRset());
  if (w < 0) {  // below the range (a negative current included): marked, the register keeps its word
    SetRangeLabelRed(true);
    lblErr[5]->setVisible(true);
    return;
  }
  SetRangeLabelRed(false);
  lblErr[5]->setVisible(false);
  StoreDACWord(w);
  NoteTyped(kFieldDACWord, static_cast<uint64_t>(w), typed);
  const double actual = 1000 * CalcDACCurrent(w, Board()->DACRset());
  txtDACOutCurrent->setText(QString::fromStdString(FormatMask(actual, "0.000000")));
}

void frmControl::vscDACGain_Change(int value) {
  cQD4107EvalBd* bd = Board();
  if (value == 0 || bd == nullptr) return;
  double stepValue = 0;
  ParseNumber(txtDACGainStep->text().toStdString(), stepValue);
  const int step = static_cast<int>(stepValue);
  WindowOp op(value > 0 ? "Control Window: DAC current step up" : "Control Window: DAC current step down");
  int w = DACWord() + (value > 0 ? step : -step);
  if (w >= 1024) w -= 1024;
  if (w < 0) w += 1024;
  const std::string before = GetNewReg(kRegDACCTL);
  StoreDACWord(w);
  const std::string reg = GetNewReg(kRegDACCTL);
  if (G().gUSBConnected) {
    // The chip takes the word at once; the maps follow only when the write went through. The pulse goes out
    // whatever the write did, as the spin has always sent it.
    SetNewReg(kRegDACCTL, before);
    WriteRegister(*bd, kRegDACCTL, reg, false);
    bd->PulseIOUpdate();
  } else {
    SetCurReg(kRegDACCTL, reg);
  }
  UdDACOutCurrent();
}

void frmControl::txtDACGainStep_LostFocus() {
  double v = 0;
  if (!ParseNumber(txtDACGainStep->text().toStdString(), v)) txtDACGainStep->setText("1");
}

// ---------------------------------------------------------------------------------------------------------------
// DAC Rset.

void frmControl::txtDACRsetVal_Change() {
  if (Board() == nullptr) return;
  double v = 0;
  const bool numeric = ParseNumber(txtDACRsetVal->text().toStdString(), v);
  if (numeric && v == 0) return;
  if (numeric && v >= 0 && v <= kMaxRset) {
    lblErr[4]->setVisible(false);
    Board()->SetDACRset(v);
    UdDACCurRange();
    UdDACOutCurrent();
  } else {
    lblErr[4]->setVisible(true);
  }
}

void frmControl::txtDACRsetVal_Commit() {
  double v = 0;
  const bool numeric = ParseNumber(txtDACRsetVal->text().toStdString(), v);
  if (numeric && v == 0) {
    notifier().MsgBox("The DAC RSet Value should never be 0 Ohms!\r\nReseting DAC RSet value to it's default value.",
                      "Sorry!", MsgIcon::Warning);
    txtDACRsetVal->setText(kDefaultRsetText);
    txtDACRsetVal_Change();
  } else {
    // The edit rule, also for a text that arrived without a keystroke: marked when out of range or no number.
    txtDACRsetVal_Change();
  }
  UdDACCurRange();
  UdDACOutCurrent();
}

// ---------------------------------------------------------------------------------------------------------------
// PLL lock, LOAD and READ.

void frmControl::UdPLLLock() {
  cQD4107EvalBd* bd = Board();
  pllLockState_ = (bd != nullptr && bd->Ser_ParB() == 1 && G().gUSBConnected) ? bd->GetPLLLockStatus() : 0;
  imgPLLLockInd->setProperty("state", pllLockState_);
  // The gray ring keeps the dark (unlocked) lamp in sight on a light and on a dark window alike.
  const QColor lamp = FromBGR(pllLockState_ ? G().gLEDRedOn : G().gLEDRedOff);
  imgPLLLockInd->setStyleSheet(
      QString("background-color: %1; border-radius: 6px; border: 1px solid gray;").arg(lamp.name()));
}

bool frmControl::RegisterDiffers(int address, const std::string& sNew, const std::string& sCur) const {
  // Of register 0 only the bits this window edits: the DRG window's bits make only its own LOAD blink.
  if (address == kRegCFR1)
    return FieldsDiffer(
        sNew, sCur,
        {kFieldModulusEnable, kFieldInternalProfile, kFieldMatchedLatency, kFieldLSBFirst, kFieldSyncClockOutOff,
         kFieldDirectSwitch, kFieldClearPhase, kFieldRampEnable, kFieldExtPowerDown, kFieldDigitalPowerDown,
         kFieldDACPowerDown, kFieldClockInputPowerDown, kFieldAutoClearPhase, kFieldWaveSelect});
  return ChipPanel::RegisterDiffers(address, sNew, sCur);
}

// The chip must run with the new control bits before the DAC register follows, whatever the update mode.
void frmControl::AfterRegisterLoaded(int address) {
  if (address == kRegCFR1 && G().gUSBConnected && Board() != nullptr) Board()->PulseIOUpdate();
}

void frmControl::AfterLoadLoop() {
  if (G().gUSBConnected && NewField(kFieldPLLBypass) == 0) UdPLLLock();
}

void frmControl::AfterRead() {
  RefreshFormVals();
  UpdateOtherForms();
}
