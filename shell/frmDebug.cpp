#include "shell/frmDebug.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValidator>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "regmap/TextUtil.h"
#include "regmap/cRegMap.h"
#include "regmap/mBinStrToolbox.h"
#include "regmap/modNumBase.h"
#include "shell/gui/Graphics.h"
#include "usb/clsEZUSB.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/RefreshRouting.h"
#include "widgets/gui/WindowBoard.h"
#include "widgets/gui/WindowRecorder.h"

namespace {

constexpr int kPortD = cQD4107EvalBd::kPortD;
constexpr int kPortA = cQD4107EvalBd::kPortA;
constexpr int kPortCtl = cQD4107EvalBd::kPortCtl;
constexpr int kPortB = cQD4107EvalBd::kPortB;
constexpr int kMaxBytes = 8;

cQD4107EvalBd* Board() { return WindowBoard(); }

// Keeps a box to the digits it may hold, however the text arrives (typed, pasted or dropped); hex letters become
// upper case. The key filters drop wrong keys; this catches what does not come as keys.
class DigitsValidator : public QValidator {
 public:
  DigitsValidator(QString digits, QObject* parent) : QValidator(parent), digits_(std::move(digits)) {}
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    for (QChar c : input)
      if (!digits_.contains(c)) return Invalid;
    return Acceptable;
  }

 private:
  QString digits_;
};

int Bit(int value, int bit) { return (value >> bit) & 1; }

// Bytes of a register `bits` wide: a partial byte counts as a whole one.
int ByteCount(int bits) { return (bits + 7) / 8; }

QString LeftPad(const QString& text, int width) { return text.rightJustified(width, '0'); }

// Whether the board's USB status LED is blinking: the answer to the LED query. (The FlashUSBStatus property gives
// whether the query went through, which would show "Flash" checked on every connected board.)
bool LedFlashing(cQD4107EvalBd& bd) {
  if (!G().gEZUSB || G().gEZUSB->DriverName().empty()) return false;  // no board selected: nothing to ask
  uint8_t mode = 2;                                                   // only asks; the answer comes back in `mode`
  return bd.SetLEDBlink(mode) && mode == 1;
}

}  // namespace

frmDebug::frmDebug(QWidget* parent) : QWidget(parent) {
  setObjectName("frmDebug");
  setWindowTitle("Debug");
  lNormDataColor = palette().color(QPalette::Text);

  auto* outer = new QVBoxLayout(this);
  BuildRegisterGroup(outer);
  auto* pins = new QHBoxLayout;
  pins->addWidget(BuildPAGroup());
  auto* middle = new QVBoxLayout;
  middle->addWidget(BuildPDGroup());
  middle->addWidget(BuildCTLGroup());
  pins->addLayout(middle);
  auto* right = new QVBoxLayout;
  right->addWidget(BuildPBGroup());
  right->addWidget(BuildSerialStatusGroup());
  right->addStretch();
  pins->addLayout(right);
  outer->addLayout(pins);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  ConnectControls();
  RegisterForm(this, "frmDebug", [this] { RefreshFormVals(); });
  Routing().Enter(this, Pane::Debug, {.refresh = [this] { RefreshFormVals(); }});
  PopulateRegList();
  RefreshFormVals();
}

frmDebug::~frmDebug() { StopEntryCommits(this); }

void frmDebug::ConnectControls() {
  for (int i = 0; i < kMaxBytes; ++i) {
    QLineEdit* byte = txtByte[i];
    QLineEdit* hex = txtHexDataByte[i];
    byte->setValidator(new DigitsValidator("01", byte));
    hex->setValidator(new DigitsValidator("0123456789ABCDEF", hex));
    auto chain = KeyChains::Bin();
    chain.push_back([](int c) { return KeyFilterNoSpace(c); });
    EntryFilter* byteKeys = EntryFilter::Attach(byte, chain);
    EntryFilter* hexKeys = EntryFilter::Attach(hex, KeyChains::Hex());
    byte->installEventFilter(this);
    hex->installEventFilter(this);
    connect(byte, &QLineEdit::textChanged, this, [this, i] { txtByte_Change(i); });
    connect(hex, &QLineEdit::textChanged, this, [this, i] { txtHexDataByte_Change(i); });
    // The box the user edits leads, even if its focus arrived unnoticed (another window active at the time).
    connect(byte, &QLineEdit::textEdited, this, [this, i] {
      HexEditing = false;
      txtByte_Change(i);
    });
    connect(hex, &QLineEdit::textEdited, this, [this, i] {
      HexEditing = true;
      txtHexDataByte_Change(i);
    });
    connect(byteKeys, &EntryFilter::Committed, this, [this, i] { txtByte_LostFocus(i); });
    connect(hexKeys, &EntryFilter::Committed, this, [this, i] { txtHexDataByte_LostFocus(i); });
  }
  connect(cmbRegAddr, &QComboBox::currentIndexChanged, this, &frmDebug::cmbRegAddr_Click);
  connect(cmdLoadReg, &QPushButton::clicked, this, &frmDebug::cmdLoadReg_Click);
  connect(cmdReadReg, &QPushButton::clicked, this, &frmDebug::cmdReadReg_Click);
  connect(cmdSendUpdate, &QPushButton::clicked, this, &frmDebug::cmdSendUpdate_Click);
  connect(cmdApplyPA, &QPushButton::clicked, this, &frmDebug::cmdApplyPA_Click);
  connect(cmdApplyPD, &QPushButton::clicked, this, &frmDebug::cmdApplyPD_Click);
  connect(cmdApplyCTL, &QPushButton::clicked, this, &frmDebug::cmdApplyCTL_Click);
  connect(cmdReadPB, &QPushButton::clicked, this, &frmDebug::cmdReadPB_Click);
  connect(chkFlashUSBStatus, &QCheckBox::clicked, this, &frmDebug::chkFlashUSBStatus_Click);
  for (int i = 0; i < 8; ++i)
    connect(chkPAIO[i], &QCheckBox::clicked, this,
            [this, i] { PinClicked(chkPAIO[i], pa_, i, chkPAAutoApply, &frmDebug::cmdApplyPA_Click); });
  for (int i = 0; i < 2; ++i)
    connect(chkPDIO[i], &QCheckBox::clicked, this,
            [this, i] { PinClicked(chkPDIO[i], pd_, i, chkPDAutoApply, &frmDebug::cmdApplyPD_Click); });
  connect(chkCTLIO[0], &QCheckBox::clicked, this,
          [this] { PinClicked(chkCTLIO[0], ctl_, 0, chkCTLAutoApply, &frmDebug::cmdApplyCTL_Click); });
}

bool frmDebug::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (int i = 0; i < kMaxBytes; ++i) {
      if (watched == txtByte[i]) HexEditing = false;
      if (watched == txtHexDataByte[i]) HexEditing = true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------------
// Register list and the byte boxes.

void frmDebug::PopulateRegList() {
  if (!Board()) return;
  cRegMap& map = Board()->RegMapCur();
  const int remembered = cmbRegAddr->currentIndex();
  {
    const QSignalBlocker block(cmbRegAddr);
    cmbRegAddr->clear();
    for (int i = 0; i <= map.RegCount(); ++i) {
      std::string name;
      if (map.GetRegName(i, name)) continue;  // true: nothing delivered
      const int address = map.GetRegAddr(i);
      cmbRegAddr->addItem(QString::fromStdString(name + " - " + cbaseHexStr(address, 2) + "H"), address);
    }
  }
  if (cmbRegAddr->count() == 0) return;
  cmbRegAddr->setCurrentIndex(remembered < 0 || remembered >= cmbRegAddr->count() ? 0 : remembered);
  cmbRegAddr_Click();
}

int frmDebug::SelectedAddress() const {
  return cmbRegAddr->currentIndex() < 0 ? -1 : cmbRegAddr->currentData().toInt();
}

void frmDebug::cmbRegAddr_Click() {
  std::string value;
  if (!Board() || !Board()->RegMapCur().GetRegValue(SelectedAddress(), value)) return;
  ShowValue(value, Shown::Map);
}

void frmDebug::ShowValue(const std::string& value, Shown how) {
  const int bits = static_cast<int>(value.size());
  presentBytes_ = std::min(ByteCount(bits), kMaxBytes);
  // A width that is not a whole number of bytes is shown with zeros in front of its top byte.
  const QString padded = LeftPad(QString::fromStdString(value), presentBytes_ * 8);
  const bool read = how == Shown::Read;
  HexEditing = false;
  for (int i = 0; i < kMaxBytes; ++i) {
    const bool present = i < presentBytes_;
    for (QWidget* w : {static_cast<QWidget*>(txtByte[i]), static_cast<QWidget*>(lblBitRange[i]),
                       static_cast<QWidget*>(txtHexDataByte[i]), static_cast<QWidget*>(lblHex[i])})
      w->setEnabled(present);
    if (present) {
      const QString byte = padded.mid(padded.size() - 8 * (i + 1), 8);
      txtByte[i]->setProperty("tag", byte);
      txtByte[i]->setText(byte);
    } else {
      txtByte[i]->setProperty("tag", QString("++++++++"));
      txtByte[i]->setText("++++++++");
      if (!read) txtHexDataByte[i]->setText("++");
    }
  }
  for (int i = 0; i < kMaxBytes; ++i)
    SetPairColour(i, read && G().gUSBConnected && i < presentBytes_ ? lReadDataColor : lNormDataColor);
  readShown_ = read;
  // The user may be in a hex box while the boxes are filled: typing there must still reach the binary box.
  for (QLineEdit* hex : txtHexDataByte)
    if (hex->hasFocus()) HexEditing = true;
}

void frmDebug::SetPairColour(int i, const QColor& colour) {
  // Both boxes, enabled or not, in the colour of their state, taken from the palette as it is: written values in
  // its text colour, the read and edited marks in their hue, in a shade readable on the boxes.
  const std::optional<QColor> mark = colour == lNormDataColor ? std::nullopt : std::optional<QColor>(colour);
  for (QLineEdit* box : {txtByte[i], txtHexDataByte[i]})
    SetHandColours(box, "data", [mark](QPalette& p, const QPalette& inherited) {
      const QColor text = inherited.color(QPalette::Active, QPalette::Text);
      p.setColor(QPalette::Text, mark ? ReadableOn(*mark, inherited.color(QPalette::Active, QPalette::Base)) : text);
    });
}

void frmDebug::txtByte_Change(int i) {
  QLineEdit* byte = txtByte[i];
  SetPairColour(i, byte->text() != byte->property("tag").toString() ? lNewDataColor : lNormDataColor);
  if (!byte->text().isEmpty() && byte->isEnabled() && !HexEditing)
    txtHexDataByte[i]->setText(QString::fromStdString(cbaseBinStr2Hex(byte->text().toStdString(), 2)));
}

void frmDebug::txtHexDataByte_Change(int i) {
  QLineEdit* hex = txtHexDataByte[i];
  if (!hex->text().isEmpty() && hex->isEnabled() && HexEditing)
    txtByte[i]->setText(QString::fromStdString(cbaseDec2BinStr("&h" + hex->text().toStdString(), 8)));
}

void frmDebug::txtByte_LostFocus(int i) {
  if (txtByte[i]->isEnabled()) txtByte[i]->setText(LeftPad(txtByte[i]->text(), 8));
}

void frmDebug::txtHexDataByte_LostFocus(int i) {
  if (txtHexDataByte[i]->isEnabled()) txtHexDataByte[i]->setText(LeftPad(txtHexDataByte[i]->text(), 2));
}

void frmDebug::FollowMap() {
  std::string value;
  if (readShown_ || !Board() || !Board()->RegMapCur().GetRegValue(SelectedAddress(), value)) return;
  if (std::min(ByteCount(static_cast<int>(value.size())), kMaxBytes) != presentBytes_) return;
  const QString padded = LeftPad(QString::fromStdString(value), presentBytes_ * 8);
  const bool hexEditing = HexEditing;
  HexEditing = false;
  for (int i = 0; i < presentBytes_; ++i) {
    QLineEdit* byte = txtByte[i];
    const bool edited = byte->text() != byte->property("tag").toString();
    byte->setProperty("tag", padded.mid(padded.size() - 8 * (i + 1), 8));
    if (!edited) byte->setText(byte->property("tag").toString());
    txtByte_Change(i);
  }
  HexEditing = hexEditing;
}

std::string frmDebug::JoinedBytes(int bits) const {
  QString joined;
  // An emptied or shortened box counts as its value with leading zeros, so the register keeps its width.
  for (int i = presentBytes_ - 1; i >= 0; --i) joined += LeftPad(txtByte[i]->text(), 8);
  return joined.right(bits).toStdString();
}

void frmDebug::cmdLoadReg_Click() {
  const int address = SelectedAddress();
  int bits = 0;
  if (!Board() || !Board()->RegMapCur().GetRegLength(address, bits) || ByteCount(bits) > kMaxBytes) {
    notifier().PlaySysSound(kSoundAsterisk);
    return;
  }
  const std::string data = JoinedBytes(bits);
  WindowOp op("Debug: Load Reg " + cmbRegAddr->currentText().toStdString());
  bool loaded = true;
  if (G().gUSBConnected) {
    // The pulse is sent apart: one that fails does not undo a write that went through.
    loaded = WriteRegister(*Board(), address, data, false);
    if (loaded && chkAutoUpdate->isChecked()) Board()->PulseIOUpdate();
    if (!loaded) notifier().PlaySysSound(kSoundHand);  // the boxes stay blue: nothing was written
  } else {
    // Offline LOAD: both maps take the bytes.
    SetNewReg(address, data);
    LoadRegs(*Board(), {address}, false);
  }
  if (loaded) {
    // The boxes now hold what both maps hold.
    readShown_ = false;
    for (int i = 0; i < presentBytes_; ++i) {
      txtByte[i]->setProperty("tag", txtByte[i]->text());
      SetPairColour(i, lNormDataColor);
    }
  }
  RefreshFormVals();
  RefreshFormsForReg(cmbRegAddr->currentIndex());
}

void frmDebug::cmdReadReg_Click() {
  const int address = SelectedAddress();
  if (!Board() || address < 0) return;
  std::string value;
  if (G().gUSBConnected) {
    if (!Board()->SerialRead(address, value, true)) {
      notifier().PlaySysSound(kSoundHand);
      return;
    }
  } else {
    if (!Board()->RegMapCur().GetRegValue(address, value)) return;
    notifier().PlaySysSound(kSoundAsterisk);
  }
  ShowValue(value, Shown::Read);
  RefreshSPIStatus();
}

void frmDebug::cmdSendUpdate_Click() {
  WindowOp op("Debug: Send Update");
  if (Board()) Board()->PulseIOUpdate();
}

// ---------------------------------------------------------------------------------------------------------------
// Refresh and the other windows.

void frmDebug::RefreshFormVals() {
  cQD4107EvalBd* bd = Board();
  if (!bd) return;
  Refreshing = true;
  for (int port : {kPortA, kPortB, kPortD, kPortCtl}) bd->ReadPortBuffVal(port);
  ctl_ = bd->GetPortBuffVal(kPortCtl) & 0xFF;
  pa_ = bd->GetPortBuffVal(kPortA) & 0xFF;
  pd_ = bd->GetPortBuffVal(kPortD) & 0xFF;
  chkCTLIO[0]->setChecked(Bit(ctl_, 0));
  for (int i = 0; i < 8; ++i) chkPAIO[i]->setChecked(Bit(pa_, i));
  SetPBBoxes(bd->GetPortBuffVal(kPortB));
  chkPDIO[1]->setChecked(Bit(pd_, 1));
  chkPDIO[0]->setChecked(Bit(pd_, 0));
  (Bit(pd_, 0) ? optSerial : optParallel)->setChecked(true);
  ShowFlashState(LedFlashing(*bd));
  RefreshSPIStatus();
  Refreshing = false;
  FollowMap();
}

void frmDebug::RefreshSPIStatus() {
  const bool lsbFirst = Board() && Board()->SPI_LSB_First();
  imgLSBFirst->setPixmap(Graphics::LedImage(lsbFirst ? Graphics::Led::GreenOn : Graphics::Led::GreenOff));
  imgLSBFirst->setProperty("lit", lsbFirst);
}

void frmDebug::UpdateOtherForms() { Routing().Refresh({Pane::Profile, Pane::DRG, Pane::SingleTone, Pane::Control}); }

// ---------------------------------------------------------------------------------------------------------------
// Pins.

void frmDebug::PinClicked(QCheckBox* box, int& portByte, int bit, QCheckBox* autoApply, void (frmDebug::*apply)()) {
  if (Refreshing) return;
  portByte = SetByteBitValue(static_cast<uint8_t>(portByte), bit, box->isChecked());
  if (autoApply->isChecked()) (this->*apply)();
}

void frmDebug::WritePort(int port, int value) {
  if (!Board()) return;
  static const char* const kNames[] = {"PD", "PA", "CTL"};
  WindowOp op(std::string("Debug: port ") + (port >= 0 && port < 3 ? kNames[port] : "?") + " set to 0x" +
              QString("%1").arg(value & 0xFF, 2, 16, QChar('0')).toUpper().toStdString());
  Board()->SetPortBuffVal(port, value);
  Board()->WritePortBuffVal(port);
}

void frmDebug::cmdApplyPA_Click() {
  WritePort(kPortA, pa_);
  UpdateOtherForms();
  FollowMap();  // raising the reset line has reset both maps
}

void frmDebug::cmdApplyPD_Click() {
  WritePort(kPortD, pd_);
  UpdateOtherForms();
}

void frmDebug::cmdApplyCTL_Click() { WritePort(kPortCtl, ctl_); }

void frmDebug::cmdReadPB_Click() {
  if (!Board()) return;
  Board()->ReadPortBuffVal(kPortB);
  SetPBBoxes(Board()->GetPortBuffVal(kPortB));
}

void frmDebug::SetPBBoxes(int pb) {
  for (int i = 0; i < 8; ++i) chkPBIO[i]->setChecked(Bit(pb, i));
}

void frmDebug::chkFlashUSBStatus_Click() {
  if (!Board()) return;
  const bool flashing = chkFlashUSBStatus->isChecked();
  Board()->SetFlashUSBStatus(flashing);
  if (!flashing) cmdApplyPA_Click();  // the LED pin goes back to its PA level
  ShowFlashState(flashing);
}

void frmDebug::ShowFlashState(bool flashing) {
  chkFlashUSBStatus->setChecked(flashing);
  chkPAIO[0]->setEnabled(!flashing);
}
