#include "widgets/gui/ToneFields.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/Notifier.h"
#include "chip/NegativeEntry.h"
#include "chip/NumberText.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "widgets/gui/EntryField.h"
#include "widgets/gui/KeyChains.h"
#include "widgets/gui/WindowBoard.h"

namespace {

ValueBox* MakeValueBox(QWidget* parent, const QString& name, const char* text, const char* tip) {
  auto* box = new ValueBox(parent);
  box->setObjectName(name);
  box->setText(text);
  box->SetTag("0");
  box->setToolTip(tip);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return box;
}

}  // namespace

ValueBox* MakeFrequencyBox(QWidget* parent, const QString& name) {
  ValueBox* box = MakeValueBox(parent, name, "0.000000000", "Output Frequency");
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance("0000.0000000000000") + 12);
  EntryFilter& f = box->Entry();
  f.SetChain(KeyChains::RealNoSign());
  f.SetRule(FrequencyKeyRule);
  f.SetOtherKeyHook(FrequencyLengthHook);
  return box;
}

ValueBox* MakePhaseBox(QWidget* parent, const QString& name) {
  ValueBox* box = MakeValueBox(parent, name, "0.000", "Phase Offset");
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance("0000.0000") + 12);
  EntryFilter& f = box->Entry();
  f.SetChain(KeyChains::RealNoSign());
  f.SetRule(OneSeparatorRule);
  return box;
}

QLineEdit* MakeStepBox(QWidget* parent, const QString& name, int maxLen, const char* tip) {
  auto* box = new QLineEdit("1", parent);
  box->setObjectName(name);
  box->setMaxLength(maxLen);
  box->setToolTip(tip);
  box->setAlignment(Qt::AlignRight);
  box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(maxLen + 1, '0')) + 12);
  auto* entry = EntryFilter::Attach(box, KeyChains::WholeNoSign());
  // A pasted "-5" or "1e3" shows, once committed, the step a spin click takes. An empty box stays empty.
  QObject::connect(entry, &EntryFilter::Committed, box, [box] {
    if (box->text().isEmpty()) return;
    double v = 0;
    if (ReadUnsigned(box->text(), v) == UnsignedText::Negative) TellStepBelowZero();
    const QString used = QString::number(StepValue(box));
    if (box->text() != used) box->setText(used);
  });
  return box;
}

long long StepValue(const QLineEdit* box) {
  double v = 0;
  // A negative step would turn the arrows round: it counts as 0, as text that is no number does.
  if (ReadUnsigned(box->text(), v) != UnsignedText::Number) return 0;
  double most = 1;
  for (int i = 0; i < box->maxLength() && i < 15; ++i) most *= 10;
  return static_cast<long long>(std::floor(std::min(v, most - 1)));
}

long long SteppedWord(long long w, long long step, int direction, long long modulus) {
  w += direction > 0 ? step : -step;
  w %= modulus;
  return w < 0 ? w + modulus : w;
}

void ShowFTW(ValueBox& box, long long ftw, double sysClk) {
  box.SetTag(std::to_string(ftw));
  box.setText(QString::fromStdString(
      FormatFreq(CalcFout(Decimal(ftw), sysClk, kToneFTWBits).ToDouble(), kToneFTWBits, sysClk)));
}

void ShowPOW(ValueBox& box, long long pow) {
  box.SetTag(std::to_string(pow));
  box.setText(QString::fromStdString(FormatMask(CalcPhaseDeg(static_cast<double>(pow)), "0.000")));
}

long long CommitFrequencyBox(ValueBox& box) {
  const double clk = BoardSysClk();
  double f = 0;
  switch (ReadUnsigned(box.text(), f)) {
    case UnsignedText::NotANumber:
      box.setText(QString::fromStdString(FormatFreq(0, kToneFTWBits, clk)));
      f = 0;
      break;
    case UnsignedText::Negative:
      // It would become a two's-complement word: a frequency the user never asked for.
      TellFrequencyBelowZero();
      f = 0;
      break;
    case UnsignedText::Number:
      break;
  }
  if (f >= clk) {
    notifier().MsgBox("The DDS output frequency can not exceed the system clock.", "Output Frequency to High!!!",
                      MsgIcon::Information);
    f = CalcFout(TwoPow(kToneFTWBits) - Decimal(1), clk, kToneFTWBits).ToDouble();
  }
  const long long w = NearestFTW(f, clk, kToneFTWBits);
  ShowFTW(box, w, clk);
  LimitFrequencyLengthAfterCommit(box);
  return w;
}

long long CommitPhaseBox(ValueBox& box) {
  const std::string mText = FormatMask(CalcPhaseDeg(kPOWMax), "0.000");
  double v = 0;
  const UnsignedText read = ReadUnsigned(box.text(), v);
  if (read == UnsignedText::NotANumber) v = 0;
  double shownMax = 0;
  ParseNumber(mText, shownMax);
  // Below 0 (a pasted "-90") is out of the same range as above the largest word, and clipped to its end.
  if (read == UnsignedText::Negative || v > shownMax) {
    v = read == UnsignedText::Negative ? 0 : shownMax;
    box.setText(QString::fromStdString(FormatMask(v, "0.000")));
    notifier().MsgBox("The vaid range for the Phase Offset is " + FormatMask(0, "0.000") + " Deg to " + mText +
                          " Deg.\r\nThe value entered has been clipped!",
                      "Maximum Phase Offset Exceeded!!!", MsgIcon::Information);
  }
  const long long pow = CalcPOW(v);
  ShowPOW(box, pow);
  box.selectAll();
  return pow;
}
