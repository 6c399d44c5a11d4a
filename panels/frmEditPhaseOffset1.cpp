#include "panels/frmEditPhaseOffset1.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Notifier.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/WordText.h"
#include "chip/modEditDialogSubs.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/LocaleDecimalSep.h"
#include "widgets/gui/OkCancelRow.h"
#include "widgets/gui/SpinButton.h"
#include "widgets/gui/WordBox.h"

namespace {
QString Deg(long long w) { return QString::fromStdString(FormatMask(CalcPhaseDeg(static_cast<double>(w)), "0.000")); }
QString Dec5(long long w) { return QString::number(w).rightJustified(5, '0'); }

// A word typed in the decimal box: its whole part; -1 when it is not a number, -2 for a negative one (a negative
// phase word has no meaning here).
long long WordOf(const QString& text) {
  double v = 0;
  if (!ParseNumber(text.toStdString(), v)) return -1;
  if (v < 0) return -2;
  return v > 1e15 ? static_cast<long long>(1e15) : static_cast<long long>(v);
}
}  // namespace

bool frmEditPhaseOffset1::ShowEditDialog(ValueBox& target, double /*SysClk*/, QWidget* parent) {
  frmEditPhaseOffset1 dlg(target, parent);
  dlg.exec();
  dlg.ApplyResult();
  return dlg.Result;
}

frmEditPhaseOffset1::frmEditPhaseOffset1(ValueBox& target, QWidget* parent) : QDialog(parent), target_(target) {
  setObjectName("frmEditPhaseOffset1");
  InstallLocaleDecimalSep();
  setWindowTitle("Edit Phase Offset");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  BuildControls();
  // The views start from the caller's word at once, so that the dialog is complete before it is shown.
  const long long w = TagWord(target_.Tag());
  txtSearchPhaseOff->setText(Deg(w));
  txtDecVal->setText(QString::fromStdString(target_.Tag()));
  UpdatePhaseDisplays(DecBoxValue());
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmEditPhaseOffset1::~frmEditPhaseOffset1() { StopEntryCommits(this); }

void frmEditPhaseOffset1::BuildControls() {
  txtSearchPhaseOff =
      MakeWordBox(this, "txtSearchPhaseOff", {.tip = "Sets the Desired Phase Offset value", .widthChars = 9});
  txtSearchPhaseOff->setText("0.000");
  txtSearchPhaseOff->setMaxLength(7);
  QFont big = txtSearchPhaseOff->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.5);
  txtSearchPhaseOff->setFont(big);
  txtSearchPhaseOff->setFixedWidth(QFontMetrics(big).horizontalAdvance("0000.000") + 14);
  vscPhaseOffset = new SpinButton(this);
  vscPhaseOffset->setObjectName("vscPhaseOffset");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Phase Offset:", this));
  row->addWidget(txtSearchPhaseOff);
  row->addWidget(vscPhaseOffset);
  row->addWidget(new QLabel("Deg", this));
  row->addStretch(1);

  fraRegValues = new QGroupBox("Register Values", this);
  fraRegValues->setObjectName("fraRegValues");
  txtDecVal =
      MakeWordBox(fraRegValues, "txtDecVal", {.tip = "Sets the phase offset decimal register value", .widthChars = 5});
  txtDecVal->setText("00000");
  txtHexVal = MakeWordBox(fraRegValues, "txtHexVal",
                          {.tip = "Sets the phase offset hexadecimal register value", .widthChars = 4});
  txtHexVal->setText("0000");
  txtHexVal->setMaxLength(4);
  txtBinVal[1] =
      MakeWordBox(fraRegValues, "txtBinVal_1", {.tip = "Sets the phase offset binary register value", .widthChars = 6});
  txtBinVal[1]->setMaxLength(6);
  txtBinVal[0] =
      MakeWordBox(fraRegValues, "txtBinVal_0", {.tip = "Sets the phase offset binary register value", .widthChars = 8});
  txtBinVal[0]->setMaxLength(8);
  auto* grid = new QGridLayout(fraRegValues);
  grid->addWidget(new QLabel("Dec", fraRegValues), 0, 0);
  grid->addWidget(txtDecVal, 0, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(new QLabel("Hex", fraRegValues), 1, 0);
  grid->addWidget(txtHexVal, 1, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(new QLabel("Bin", fraRegValues), 2, 0);
  grid->addWidget(txtBinVal[1], 2, 1);
  grid->addWidget(txtBinVal[0], 2, 2);
  grid->setColumnStretch(3, 1);

  auto* buttons = new OkCancelRow(this, "&OK", false, &Result);
  OKButton = buttons->OK();
  CancelButton = buttons->Cancel();

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(row);
  lay->addWidget(fraRegValues);
  lay->addLayout(buttons->Layout());

  auto* fDeg = EntryFilter::Attach(txtSearchPhaseOff, KeyChains::RealNoSign());
  fDeg->SetRule(OneSeparatorRule);
  connect(fDeg, &EntryFilter::Committed, this, &frmEditPhaseOffset1::txtSearchPhaseOff_Commit);
  connect(EntryFilter::Attach(txtDecVal, KeyChains::DecWord()), &EntryFilter::Committed, this,
          &frmEditPhaseOffset1::txtDecVal_Commit);
  connect(EntryFilter::Attach(txtHexVal, KeyChains::Hex()), &EntryFilter::Committed, this,
          &frmEditPhaseOffset1::txtHexVal_Commit);
  for (auto* b : txtBinVal)
    connect(EntryFilter::Attach(b, KeyChains::Bin()), &EntryFilter::Committed, this,
            &frmEditPhaseOffset1::txtBinVal_Commit);
  connect(vscPhaseOffset, &SpinButton::Change, this, &frmEditPhaseOffset1::vscPhaseOffset_Change);
}

void frmEditPhaseOffset1::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (started_) return;
  started_ = true;
  txtSearchPhaseOff->setFocus();
  txtSearchPhaseOff->selectAll();
}

void frmEditPhaseOffset1::ApplyResult() {
  if (!Result) return;
  target_.SetTag(txtDecVal->text().toStdString());
  // The caller shows the degrees of the word it takes.
  target_.setText(Deg(TagWord(target_.Tag())));
}

long long frmEditPhaseOffset1::DecBoxValue() const { return std::max(0LL, WordOf(txtDecVal->text())); }

void frmEditPhaseOffset1::UpdatePhaseDisplays(long long w) {
  if (editing_ != txtSearchPhaseOff) txtSearchPhaseOff->setText(Deg(w));
  if (editing_ != txtDecVal) txtDecVal->setText(Dec5(w));
  if (editing_ != txtHexVal) txtHexVal->setText(QString::fromStdString(WordHex(w, 4)));
  const std::string b = WordBin(w, 14);
  txtBinVal[0]->setText(QString::fromStdString(b.substr(6)));
  txtBinVal[1]->setText(QString::fromStdString(b.substr(0, 6)));
}

void frmEditPhaseOffset1::txtSearchPhaseOff_Commit() {
  EditingScope scope(editing_, txtSearchPhaseOff);
  const double m = CalcPhaseDeg(kPOWMax);
  double v = 0;
  // No number: 0; above the largest word: its degrees, without a message, as the editor clips. Below 0: 0, with the
  // range message that names it.
  const UnsignedText read = ReadUnsigned(txtSearchPhaseOff->text(), v);
  if (read != UnsignedText::Number) v = 0;
  if (read == UnsignedText::Negative)
    notifier().MsgBox("The vaid range for the Phase Offset is " + FormatMask(0, "0.000") + " Deg to " +
                          FormatMask(m, "0.000") + " Deg.\r\nThe value entered has been clipped!",
                      "Maximum Phase Offset Exceeded!!!", MsgIcon::Information);
  if (v > m) v = m;
  const int w = CalcPOW(v);
  txtSearchPhaseOff->setText(Deg(w));
  UpdatePhaseDisplays(w);
  FocusAfterEnter(OKButton);
}

void frmEditPhaseOffset1::txtDecVal_Commit() {
  EditingScope scope(editing_, txtDecVal);
  long long v = WordOf(txtDecVal->text());
  if (v == -1) v = 0;
  if (v < 0 || v > kPOWMax) {
    if (v < 0)
      TellWordBelowZero("the Phase Offset");
    else
      notifier().MsgBox("The decimal value of the Phase Offset should not exceed " + std::to_string(kPOWMax));
    txtDecVal->setText("00000");
    UpdatePhaseDisplays(0);
    KeepFocusAfterEnter(txtDecVal);
    return;
  }
  txtDecVal->setText(Dec5(v));
  UpdatePhaseDisplays(v);
  FocusAfterEnter(OKButton);
}

void frmEditPhaseOffset1::txtHexVal_Commit() {
  EditingScope scope(editing_, txtHexVal);
  const QString t = txtHexVal->text().trimmed().toUpper();
  bool ok = OnlyCharsOf(t, "0123456789ABCDEF");
  const long long v = (ok && !t.isEmpty()) ? t.toLongLong(&ok, 16) : 0;
  if (!ok || v > kPOWMax) {
    notifier().MsgBox("The hex value of the Phase Offset should not exceed " + WordHex(kPOWMax, 4));
    txtHexVal->setText("0000");
    UpdatePhaseDisplays(0);
    KeepFocusAfterEnter(txtHexVal);
    return;
  }
  txtHexVal->setText(QString::fromStdString(WordHex(v, 4)));
  UpdatePhaseDisplays(v);
  FocusAfterEnter(OKButton);
}

void frmEditPhaseOffset1::txtBinVal_Commit() {
  QString lo = txtBinVal[0]->text().rightJustified(8, '0');
  QString hi = txtBinVal[1]->text().rightJustified(6, '0');
  if (!OnlyCharsOf(lo, "01")) lo = "00000000";
  if (!OnlyCharsOf(hi, "01")) hi = "000000";
  UpdatePhaseDisplays(BinWord((hi + lo).toStdString()));
  FocusAfterEnter(OKButton);
}

void frmEditPhaseOffset1::vscPhaseOffset_Change(int value) {
  if (value == 0) return;
  const long long v = DecBoxValue() + (value > 0 ? 1 : -1);
  if (v >= 0 && v <= kPOWMax) UpdatePhaseDisplays(v);
}
