#pragma once

#include <vector>

#include "widgets/gui/EntryField.h"

// The keystroke filter chains of the panel boxes, built from the pure filters with the locale separator of the
// moment of the keystroke.
namespace KeyChains {
// Real number without sign: KeyFilterReal, KeyFilterNoSign (frequencies, phases).
std::vector<EntryFilter::KeyFilter> RealNoSign();
// Real number as the decimal word boxes take it: KeyFilterDecWord, KeyFilterNoSign.
std::vector<EntryFilter::KeyFilter> DecWordNoSign();
// KeyFilterDecWord alone (signs pass).
std::vector<EntryFilter::KeyFilter> DecWord();
// Whole number without sign: KeyFilterSigned, KeyFilterNoSign (step sizes).
std::vector<EntryFilter::KeyFilter> WholeNoSign();
// KeyFilterHex.
std::vector<EntryFilter::KeyFilter> Hex();
// KeyFilterBin.
std::vector<EntryFilter::KeyFilter> Bin();
}  // namespace KeyChains

// Rule: refuses "E" (after the chain has turned "e" into "E") and a second decimal separator unless the selection
// holds the existing one. For frequency boxes.
int FrequencyKeyRule(QLineEdit& box, int code);
// Rule: a second decimal separator is refused unless the selection holds the existing one.
int OneSeparatorRule(QLineEdit& box, int code);

// Other-key hook of the 32-bit frequency boxes of the chip windows: while the caret stands left of the decimal
// separator and the separator is at position 1 to 3, the typing limit becomes the length of FormatFreq(0) at the
// board's clock plus one, so one more integer digit fits.
void FrequencyLengthHook(QLineEdit& box, int code);
// After a frequency box's commit: when the separator stands at position 1 to 3 or is absent, the typing limit
// becomes the text's length, so no more decimals than shown can be typed.
void LimitFrequencyLengthAfterCommit(QLineEdit& box);
