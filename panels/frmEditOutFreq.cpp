#include "panels/frmEditOutFreq.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "base/Notifier.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/WordText.h"
#include "chip/modEditOutFreq.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/OkCancelRow.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/WordBox.h"

namespace {
constexpr int kDecMaxLen = 17;

void FitWidth(QLineEdit* box, int chars) {
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(chars, '0')) + 14);
}

// A whole word typed in a decimal box: digits read exactly, other numbers by their whole part. -1 when not a
// number, -2 for a negative one.
long long DecimalWord(const QString& text) {
  const QString t = text.trimmed();
  if (!t.isEmpty() && t.size() <= 18 && OnlyCharsOf(t, "0123456789")) return t.toLongLong();
  double v = 0;
  if (!ParseNumber(text.toStdString(), v)) return -1;
  if (v < 0) return -2;
  return v >= 9.2e18 ? std::numeric_limits<long long>::max() : static_cast<long long>(v);
}
}  // namespace

bool frmEditOutFreq::ShowEditDialog(ValueBox& target, const std::string& caption, double SysClk, int N,
                                    QWidget* parent) {
  frmEditOutFreq dlg(target, caption, SysClk, N, parent);
  dlg.exec();
  dlg.ApplyResult();
  return dlg.Result;
}

frmEditOutFreq::frmEditOutFreq(ValueBox& target, const std::string& caption, double SysClk, int N, QWidget* parent)
    : QDialog(parent), target_(target), N_(N < 8 ? 8 : (N > 48 ? 48 : N)), sysClk_(SysClk) {
  setObjectName("frmEditOutFreq");
  InstallLocaleDecimalSep();
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  sep_ = GetDecimalSep();
  freqMask_ = GetFreqFormatMask(N_, sysClk_);
  D_ = static_cast<int>(std::to_string(MaxWord()).size());
  H_ = (N_ + 2) / 4;
  setWindowTitle(QString::fromStdString(caption));
  BuildControls();
  SetupKeys();

  const long long w = target.Tag().empty() ? 0 : TagWord(target.Tag());
  SetFreqBoxMaxLength(w);
  txtOutputFreqVal->setText(QString::fromStdString(target.text().isEmpty() ? FormatFreq(0, N_) : FreqText(w, true)));
  txtOutputFreqVal->setFocus();
  editing_ = txtOutputFreqVal;
  UpdateTWDisplays(w);
  editing_ = nullptr;
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// The focus moves while the dialog's children go away; the highlight must not follow it then.
frmEditOutFreq::~frmEditOutFreq() { StopEntryCommits(this); }

std::string frmEditOutFreq::FreqText(long long w, bool withClock) const {
  const double f = CalcFout(Decimal(w), sysClk_, N_).ToDouble();
  return withClock ? FormatFreq(f, N_, sysClk_) : FormatFreq(f, N_);
}

void frmEditOutFreq::BuildControls() {
  auto* freqLabel = new QLabel("Frequency:", this);
  txtOutputFreqVal = MakeWordBox(this, "txtOutputFreqVal", {.tip = "Enter the desired frequency in MHz."});
  QFont big = txtOutputFreqVal->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.5);
  txtOutputFreqVal->setFont(big);
  FitWidth(txtOutputFreqVal, static_cast<int>(freqMask_.size()) + 3);
  vscDecTWVal = new SpinButton(this);
  vscDecTWVal->setObjectName("vscDecTWVal");
  auto* unit = new QLabel("MHz", this);
  auto* freqRow = new QHBoxLayout;
  freqRow->addWidget(freqLabel);
  freqRow->addWidget(txtOutputFreqVal);
  freqRow->addWidget(vscDecTWVal);
  freqRow->addWidget(unit);
  freqRow->addStretch(1);

  fraTunningWord = new QGroupBox("Tuning Word Values", this);
  fraTunningWord->setObjectName("fraTunningWord");
  txtTWDec = MakeWordBox(fraTunningWord, "txtTWDec", {.tip = "Enter the decimal value of the tuning word you want."});
  txtTWDec->setMaxLength(kDecMaxLen);
  FitWidth(txtTWDec, D_);
  txtTWHex =
      MakeWordBox(fraTunningWord, "txtTWHex", {.tip = "Enter the hexidecimal value of the tuning word you want."});
  txtTWHex->setMaxLength(H_);
  FitWidth(txtTWHex, H_);
  auto* grid = new QGridLayout(fraTunningWord);
  grid->addWidget(new QLabel("Dec", fraTunningWord), 0, 0);
  grid->addWidget(txtTWDec, 0, 1, 1, 6, Qt::AlignLeft);
  grid->addWidget(new QLabel("Hex", fraTunningWord), 1, 0);
  grid->addWidget(txtTWHex, 1, 1, 1, 6, Qt::AlignLeft);
  grid->addWidget(new QLabel("Bin", fraTunningWord), 2, 0);
  const int shown = N_ / 8;
  for (int k = 5; k >= 0; --k) {
    auto* b = MakeWordBox(fraTunningWord, "", {.tip = "Enter the binary value of the tuning word you want."});
    b->setObjectName(QString("txtTW_%1").arg(k));
    b->setMaxLength(8);
    b->setText("00000000");
    FitWidth(b, 8);
    txtTW[k] = b;
    const bool visible = k >= 6 - shown;
    b->setVisible(visible);
    if (visible) grid->addWidget(b, 2, 1 + (5 - k));
  }
  grid->setColumnStretch(7, 1);

  buttons_ = new OkCancelRow(this, "OK", true, &Result);
  OKButton = buttons_->OK();
  CancelButton = buttons_->Cancel();
  shpOKHilight = buttons_->Hilight();

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(freqRow);
  lay->addWidget(fraTunningWord);
  lay->addLayout(buttons_->Layout());

  connect(vscDecTWVal, &SpinButton::Change, this, &frmEditOutFreq::vscDecTWVal_Change);
}

void frmEditOutFreq::SetupKeys() {
  auto* f = EntryFilter::Attach(txtOutputFreqVal, KeyChains::RealNoSign());
  // "E" refused; one separator, the one of the locale as it was when the dialog opened.
  f->SetRule([this](QLineEdit& box, int code) {
    return code == 'E' ? 0 : RefuseSecondSeparator(box, code, static_cast<unsigned char>(sep_[0]));
  });
  f->SetOtherKeyHook([](QLineEdit& box, int) {
    const int pos = SeparatorPos(box.text(), GetDecimalSepCode());
    if (pos >= 1 && pos <= 3 && box.cursorPosition() < pos)
      EntryFilter::Of(&box)->SetMaxLength(static_cast<int>(box.text().size()) + 1);
  });
  connect(f, &EntryFilter::Committed, this, &frmEditOutFreq::txtOutputFreqVal_Commit);
  connect(EntryFilter::Attach(txtTWDec, KeyChains::DecWordNoSign()), &EntryFilter::Committed, this,
          &frmEditOutFreq::txtTWDec_Commit);
  connect(EntryFilter::Attach(txtTWHex, KeyChains::Hex()), &EntryFilter::Committed, this,
          &frmEditOutFreq::txtTWHex_Commit);
  for (int k = 0; k < 6; ++k)
    connect(EntryFilter::Attach(txtTW[k], KeyChains::Bin()), &EntryFilter::Committed, this,
            [this, k] { txtTW_Commit(k); });
}

void frmEditOutFreq::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!started_) {
    started_ = true;
    txtOutputFreqVal->setFocus();
    txtOutputFreqVal->selectAll();
  }
  buttons_->UpdateHilight();
}

void frmEditOutFreq::ApplyResult() {
  if (Result) {
    target_.SetTag(txtTWDec->text().toStdString());
    // The caller shows the frequency of the word it takes, whatever the frequency box was left holding.
    target_.setText(QString::fromStdString(FreqText(TagWord(target_.Tag()), true)));
  } else if (target_.Tag().empty()) {
    target_.SetTag("0");
  }
}

void frmEditOutFreq::SetFreqBoxMaxLength(long long w) {
  const int L = static_cast<int>(freqMask_.size());
  const int pos = SeparatorPos(QString::fromStdString(FreqText(w, false)), GetDecimalSepCode());
  EntryFilter::Of(txtOutputFreqVal)->SetMaxLength(pos == 2 ? L : (pos == 3 ? L + 1 : L + 2));
}

void frmEditOutFreq::UpdateTWDisplays(long long w) {
  const QWidget* active = editing_;
  if (active != txtOutputFreqVal) {
    SetFreqBoxMaxLength(w);
    txtOutputFreqVal->setText(QString::fromStdString(FreqText(w, true)));
  }
  if (active != txtTWDec) txtTWDec->setText(QString::number(w).rightJustified(D_, '0'));
  if (active != txtTWHex) txtTWHex->setText(QString::fromStdString(WordHex(w, H_)));
  const std::string b = WordBin(w, N_);
  for (int k = 0; k < 6; ++k) {
    if (active == txtTW[k]) continue;
    const size_t start = 40 - 8 * k;  // 0-based: box 5 starts at the first character
    txtTW[k]->setText(start < b.size() ? QString::fromStdString(b.substr(start, 8)) : QString());
  }
}

void frmEditOutFreq::txtOutputFreqVal_Commit() {
  EditingScope scope(editing_, txtOutputFreqVal);
  if (txtOutputFreqVal->text().isEmpty()) txtOutputFreqVal->setText(QString::fromStdString(FormatFreq(0, N_)));
  double f = 0;
  const UnsignedText read = ReadUnsigned(txtOutputFreqVal->text(), f);
  if (read == UnsignedText::NotANumber) return;
  // Above the range it is clipped without a message, as the editor does at the clock; below 0 the message names 0.
  if (read == UnsignedText::Negative) {
    TellFrequencyBelowZero();
    f = 0;
  }
  if (f >= sysClk_) f = CalcFout(Decimal(MaxWord()), sysClk_, N_).ToDouble();
  const long long w = NearestFTW(f, sysClk_, N_);
  SetFreqBoxMaxLength(w);
  txtOutputFreqVal->setText(QString::fromStdString(FreqText(w, true)));
  UpdateTWDisplays(w);
  FocusAfterEnter(OKButton);
}

void frmEditOutFreq::txtTWDec_Commit() {
  EditingScope scope(editing_, txtTWDec);
  long long v = DecimalWord(txtTWDec->text());
  if (v == -2) TellWordBelowZero("the Tunning Word");
  if (v == -2 || v > MaxWord()) {
    v = 0;
    txtTWDec->setText(QString(D_, '0'));
    KeepFocusAfterEnter(txtTWDec);
  } else {
    if (v < 0) v = 0;  // not a number
    txtTWDec->setText(QString::number(v).rightJustified(D_, '0'));
  }
  UpdateTWDisplays(v);
}

void frmEditOutFreq::txtTWHex_Commit() {
  EditingScope scope(editing_, txtTWHex);
  const QString t = txtTWHex->text().trimmed().toUpper();
  bool ok = OnlyCharsOf(t, "0123456789ABCDEF");
  const long long v = (ok && !t.isEmpty()) ? static_cast<long long>(t.toULongLong(&ok, 16)) : 0;
  if (ok && v >= 0 && v <= MaxWord()) {
    txtTWHex->setText(QString::fromStdString(WordHex(v, H_)));
    UpdateTWDisplays(v);
    return;
  }
  notifier().MsgBox("The hex value of the Tunning Word should not exceed FFFFFFFFFFFF", {}, MsgIcon::None,
                    MsgButtons::Ok);
  txtTWHex->setText(QString(H_, '0'));
  KeepFocusAfterEnter(txtTWHex);
  UpdateTWDisplays(0);
}

void frmEditOutFreq::txtTW_Commit(int k) {
  QLineEdit* box = txtTW[k];
  EditingScope scope(editing_, box);
  QString t = box->text().rightJustified(8, '0');
  if (!OnlyCharsOf(t, "01")) t = "00000000";
  box->setText(t);
  std::string bits;
  for (int i = 5; i >= 0; --i) bits += txtTW[i]->text().toStdString();
  UpdateTWDisplays(BinWord(bits));
}

void frmEditOutFreq::vscDecTWVal_Change(int value) {
  if (value == 0) return;
  const long long v = DecimalWord(txtTWDec->text()) + (value > 0 ? 1 : -1);
  if (v >= 0 && v <= MaxWord()) UpdateTWDisplays(v);
}
