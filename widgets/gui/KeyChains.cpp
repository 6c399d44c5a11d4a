#include "widgets/gui/KeyChains.h"

#include "chip/NumberText.h"
#include "chip/modEditOutFreq.h"
#include "regmap/TextUtil.h"
#include "widgets/gui/WindowBoard.h"

namespace KeyChains {
std::vector<EntryFilter::KeyFilter> RealNoSign() {
  return {[](int c) { return KeyFilterReal(c, GetDecimalSepCode()); }, [](int c) { return KeyFilterNoSign(c); }};
}
std::vector<EntryFilter::KeyFilter> DecWordNoSign() {
  return {[](int c) { return KeyFilterDecWord(c, GetDecimalSepCode()); }, [](int c) { return KeyFilterNoSign(c); }};
}
std::vector<EntryFilter::KeyFilter> DecWord() {
  return {[](int c) { return KeyFilterDecWord(c, GetDecimalSepCode()); }};
}
std::vector<EntryFilter::KeyFilter> WholeNoSign() {
  return {[](int c) { return KeyFilterSigned(c); }, [](int c) { return KeyFilterNoSign(c); }};
}
std::vector<EntryFilter::KeyFilter> Hex() {
  return {[](int c) { return KeyFilterHex(c); }};
}
std::vector<EntryFilter::KeyFilter> Bin() {
  return {[](int c) { return KeyFilterBin(c); }};
}
}  // namespace KeyChains

int OneSeparatorRule(QLineEdit& box, int code) { return RefuseSecondSeparator(box, code, GetDecimalSepCode()); }

int FrequencyKeyRule(QLineEdit& box, int code) { return code == 'E' ? 0 : OneSeparatorRule(box, code); }

void FrequencyLengthHook(QLineEdit& box, int) {
  const int pos = SeparatorPos(box.text(), GetDecimalSepCode());
  if (pos >= 1 && pos <= 3 && box.cursorPosition() < pos)
    EntryFilter::Of(&box)->SetMaxLength(static_cast<int>(FormatFreq(0, 32, BoardSysClk()).size()) + 1);
}

void LimitFrequencyLengthAfterCommit(QLineEdit& box) {
  if (SeparatorPos(box.text(), GetDecimalSepCode()) <= 3) EntryFilter::Of(&box)->SetMaxLength(box.text().size());
}
