#include "drg/frmEditDRGRampRate.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/Notifier.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/WordText.h"
#include "chip/modRampParams.h"
#include "regmap/modNumBase.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/OkCancelRow.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/WordBox.h"

namespace {
QString Dec5(long long w) { return QString::number(w).rightJustified(5, '0'); }

bool OnlyOf(const QString& s, const QString& set) {
  return std::all_of(s.begin(), s.end(), [&](QChar c) { return set.contains(c); });
}
}  // namespace

bool frmEditDRGRampRate::ShowEditDialog(ValueBox& TargetBox, const std::string& caption, double SysClk,
                                        QWidget* parent) {
  SetRRSysClk(SysClk);
  frmEditDRGRampRate dlg(TargetBox, caption, parent);
  dlg.exec();
  dlg.ApplyResult();
  return dlg.DialogResult;
}

frmEditDRGRampRate::frmEditDRGRampRate(ValueBox& TargetBox, const std::string& caption, QWidget* parent)
    : QDialog(parent), target_(TargetBox) {
  setObjectName("frmEditDRGRampRate");
  InstallLocaleDecimalSep();
  setWindowTitle(caption.empty() ? QString("Edit DRG Ramp Rate") : QString::fromStdString(caption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  MaxRRTime = CalculateRAMRRTime(kRampRateMax);
  MinRRTime = CalculateRAMRRTime(0);
  BuildControls();
  SetupKeys();
  // The caller's word fills every view; the decimal view keeps it as given.
  txtRampRateTime->setText(target_.text());
  const long long w = std::clamp<long long>(TagWord(target_.Tag()), 0, kRampRateMax);
  txtDec->setText(Dec5(w));
  {
    EditingScope scope(editing_, txtDec);
    UpdateRRDisplays(w);
  }
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmEditDRGRampRate::~frmEditDRGRampRate() { StopEntryCommits(this); }

void frmEditDRGRampRate::BuildControls() {
  txtRampRateTime =
      MakeWordBox(this, "txtRampRateTime", {.text = "0.0000", .maxLength = 10, .widthChars = 11, .widthPad = 12});
  QFont big = txtRampRateTime->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.5);
  txtRampRateTime->setFont(big);
  txtRampRateTime->setFixedWidth(QFontMetrics(big).horizontalAdvance("00000000000") + 14);
  vscRampRateTime = new SpinButton(this);
  vscRampRateTime->setObjectName("vscRampRateTime");
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(new QLabel("Ramp Rate Δt:", this));
  timeRow->addWidget(txtRampRateTime);
  timeRow->addWidget(vscRampRateTime);
  timeRow->addWidget(new QLabel("µs", this));
  timeRow->addStretch(1);

  fraRegValues = new QGroupBox("Ramp Rate Register Values", this);
  fraRegValues->setObjectName("fraRegValues");
  txtDec = MakeWordBox(fraRegValues, "txtDec", {.text = "00000", .maxLength = 5, .widthChars = 6, .widthPad = 12});
  txtHex = MakeWordBox(fraRegValues, "txtHex", {.text = "0000", .maxLength = 4, .widthChars = 5, .widthPad = 12});
  txtBin[1] =
      MakeWordBox(fraRegValues, "txtBin_1", {.text = "00000000", .maxLength = 8, .widthChars = 9, .widthPad = 12});
  txtBin[0] =
      MakeWordBox(fraRegValues, "txtBin_0", {.text = "00000000", .maxLength = 8, .widthChars = 9, .widthPad = 12});
  auto* grid = new QGridLayout(fraRegValues);
  grid->addWidget(new QLabel("Dec", fraRegValues), 0, 0);
  grid->addWidget(txtDec, 0, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(new QLabel("Hex", fraRegValues), 1, 0);
  grid->addWidget(txtHex, 1, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(new QLabel("Bin", fraRegValues), 2, 0);
  grid->addWidget(txtBin[1], 2, 1);
  grid->addWidget(txtBin[0], 2, 2);
  grid->setColumnStretch(3, 1);

  buttons_ = new OkCancelRow(this, "OK", true, &DialogResult);
  OKButton = buttons_->OK();
  CancelButton = buttons_->Cancel();
  shpOKHilight = buttons_->Hilight();
  // Enter presses the focused button (the fields swallow their own Enter, so it never reaches OK from there).
  for (auto* b : {OKButton, CancelButton}) b->setAutoDefault(true);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(timeRow);
  lay->addWidget(fraRegValues);
  lay->addLayout(buttons_->Layout());

  connect(vscRampRateTime, &SpinButton::Change, this, &frmEditDRGRampRate::vscRampRateTime_Change);
}

void frmEditDRGRampRate::SetupKeys() {
  auto* t = EntryFilter::Attach(txtRampRateTime, KeyChains::RealNoSign());
  t->SetRule(FrequencyKeyRule);  // no "E", one separator
  t->SetMaxLength(10);
  // Left of the separator at position 1, 2 or 3 the typing limit becomes 4, 6 or 5 characters.
  t->SetOtherKeyHook([](QLineEdit& box, int) {
    const int pos = SeparatorPos(box.text(), GetDecimalSepCode());
    if (pos >= 1 && pos <= 3 && box.cursorPosition() < pos) EntryFilter::Of(&box)->SetMaxLength(pos == 2 ? 6 : pos + 3);
  });
  connect(t, &EntryFilter::Committed, this, &frmEditDRGRampRate::txtRampRateTime_Commit);
  connect(EntryFilter::Attach(txtDec, KeyChains::DecWord()), &EntryFilter::Committed, this,
          &frmEditDRGRampRate::txtDec_Commit);
  connect(EntryFilter::Attach(txtHex, KeyChains::Hex()), &EntryFilter::Committed, this,
          &frmEditDRGRampRate::txtHex_Commit);
  for (QLineEdit* b : txtBin)
    connect(EntryFilter::Attach(b, KeyChains::Bin()), &EntryFilter::Committed, this,
            &frmEditDRGRampRate::txtBin_Commit);
}

void frmEditDRGRampRate::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!started_) {
    started_ = true;
    txtRampRateTime->setFocus();
    txtRampRateTime->selectAll();
  }
  buttons_->UpdateHilight();
}

void frmEditDRGRampRate::ApplyResult() {
  if (!DialogResult) return;
  target_.SetTag(std::to_string(TagWord(txtDec->text().toStdString())));
  // The caller shows the interval of the word it takes, whatever the time box was left holding.
  target_.setText(QString::fromStdString(FormatRRTime(CalculateRAMRRTime(static_cast<int>(TagWord(target_.Tag()))))));
}

long long frmEditDRGRampRate::DecValue() const { return TagWord(txtDec->text().toStdString()); }

void frmEditDRGRampRate::UpdateRRDisplays(long long word) {
  const QWidget* active = editing_;
  if (active != txtRampRateTime)
    txtRampRateTime->setText(QString::fromStdString(FormatRRTime(CalculateRAMRRTime(static_cast<int>(word)))));
  if (active != txtDec) txtDec->setText(Dec5(word));
  if (active != txtHex) txtHex->setText(QString::fromStdString(cbaseHex(word, 4)));
  const std::string b = cbaseDec2BinStr(word, 16);
  if (active != txtBin[0]) txtBin[0]->setText(QString::fromStdString(b.substr(8)));
  if (active != txtBin[1]) txtBin[1]->setText(QString::fromStdString(b.substr(0, 8)));
}

void frmEditDRGRampRate::txtRampRateTime_Commit() {
  EditingScope scope(editing_, txtRampRateTime);
  if (txtRampRateTime->text().isEmpty()) txtRampRateTime->setText(QString::fromStdString(FormatMask(0, "0.00")));
  double v = 0;
  if (!ParseNumber(txtRampRateTime->text().toStdString(), v)) return;  // left as typed; nothing changes
  // Below 0 (a pasted negative interval) is out of the same range as above the largest word; the message names both
  // ends.
  if (v > MaxRRTime || v < 0) {
    notifier().MsgBox("The vaid range for the Delta Frequency Ramp Rate Time is " + FormatRRTime(MaxRRTime) + "uS to " +
                          " " + PlainNumberText(MinRRTime) + "uS ." + "\r\nThe value entered will be clipped!",
                      "Maximum Ramp Rate Time Exceeded!!!", MsgIcon::Warning);
    txtRampRateTime->setText(QString::fromStdString(PlainNumberText(v < 0 ? MinRRTime : MaxRRTime)));
  }
  const long long w = std::clamp(CalculateRAMRRWord(txtRampRateTime->text().toStdString()), 0, kRampRateMax);
  txtRampRateTime->setText(QString::fromStdString(FormatRRTime(CalculateRAMRRTime(static_cast<int>(w)))));
  UpdateRRDisplays(w);
  FocusAfterEnter(OKButton);
}

void frmEditDRGRampRate::txtDec_Commit() {
  EditingScope scope(editing_, txtDec);
  double v = 0;
  if (!ParseNumber(txtDec->text().toStdString(), v)) v = 0;
  v = std::nearbyint(v);  // half to even
  if (v > kRampRateMax || v < 0) {
    // A negative word is refused like one above the range (the word has 16 unsigned bits), naming the bound it passed.
    if (v < 0)
      TellWordBelowZero("the Delta Frequency Ramp Rate Word");
    else
      notifier().MsgBox("The decimal value of the Delta Frequency Ramp Rate Word should not exceed 65535", {},
                        MsgIcon::None, MsgButtons::Ok);
    txtDec->setText("00000");
    UpdateRRDisplays(0);
    KeepFocusAfterEnter(txtDec);
    return;
  }
  txtDec->setText(Dec5(static_cast<long long>(v)));
  UpdateRRDisplays(static_cast<long long>(v));
  FocusAfterEnter(OKButton);
}

void frmEditDRGRampRate::txtHex_Commit() {
  EditingScope scope(editing_, txtHex);
  const QString t = txtHex->text().trimmed().toUpper();
  double v = -1;
  if (OnlyOf(t, "0123456789ABCDEF")) v = cbaseHexStr2Dec(t.toStdString());
  if (v < 0 || v > kRampRateMax) {
    notifier().MsgBox("The hex value of the RAM Address Ramp Rate Word should not exceed FFFFh", {}, MsgIcon::None,
                      MsgButtons::Ok);
    txtHex->setText("0000");
    UpdateRRDisplays(0);
    KeepFocusAfterEnter(txtHex);
    return;
  }
  txtHex->setText(QString::fromStdString(cbaseHex(static_cast<long long>(v), 4)));
  UpdateRRDisplays(static_cast<long long>(v));
  FocusAfterEnter(OKButton);
}

void frmEditDRGRampRate::txtBin_Commit() {
  std::string bits;
  for (QLineEdit* b : {txtBin[1], txtBin[0]}) {
    QString t = b->text().rightJustified(8, '0');
    if (!OnlyOf(t, "01")) t = "00000000";
    b->setText(t);
    bits += t.toStdString();
  }
  UpdateRRDisplays(BinWord(bits));
  FocusAfterEnter(OKButton);
}

void frmEditDRGRampRate::vscRampRateTime_Change(int value) {
  if (value == 0) return;
  const long long x = DecValue() + value;
  if (x >= 0 && x <= kRampRateMax) UpdateRRDisplays(x);
}
