#pragma once

#include <QString>

#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"

class QLineEdit;
class QWidget;
class ValueBox;

// The frequency and phase boxes of the tone windows (Single Tone, Profile), written once for both.
//
// A frequency box shows MHz (FormatFreq at the board's system clock) and keeps its 32-bit tuning word as its tag; a
// phase box shows degrees ("0.000") and keeps its 14-bit phase offset word. The commits below update text and tag
// only: the window writes its register from the returned word and decides where the focus goes.

// A frequency box named `name`: right-aligned, "0.000000000", tag "0", tip "Output Frequency", wide enough for the
// longest frequency. Keys: digits and one decimal separator (no sign, no exponent); the typing limit keeps the
// decimals to those shown while one more integer digit may be typed.
ValueBox* MakeFrequencyBox(QWidget* parent, const QString& name);
// A phase box: right-aligned, "0.000", tag "0", tip "Phase Offset"; digits and one decimal separator.
ValueBox* MakePhaseBox(QWidget* parent, const QString& name);
// A spin step box: "1", right-aligned, at most `maxLen` digits (no sign), `tip` as tooltip. Its commit (Enter,
// focus leaving) rewrites a text that arrived without the key filter ("-5", "1e3" pasted) as the step it gives.
QLineEdit* MakeStepBox(QWidget* parent, const QString& name, int maxLen, const char* tip);
// The step of a step box: the whole part of its number, at most `maxLen` nines; 0 when it is empty, holds no number
// or a negative one (the spin then leaves the word as it is).
long long StepValue(const QLineEdit* box);
// `w` moved by `step` up (direction > 0) or down, wrapped into 0 .. modulus - 1.
long long SteppedWord(long long w, long long step, int direction, long long modulus);

// Shows tuning word `ftw` as the frequency it produces at `sysClk` MHz and makes it the tag.
void ShowFTW(ValueBox& box, long long ftw, double sysClk);
// Shows phase offset word `pow` in degrees and makes it the tag.
void ShowPOW(ValueBox& box, long long pow);

// The commits hold for any text however it arrived (typed, pasted, set by the program).
// Commit of a frequency box: text that is no number counts as 0; a negative value counts as 0 after the message
// "The DDS output frequency can not be negative." (title "Output Frequency Too Low!!!"); a frequency at or above
// the system clock is clipped to the largest word after the message "Output Frequency to High!!!"; the box then
// shows the frequency the word really produces and its typing limit follows the text. Returns the tuning word (also
// the new tag).
long long CommitFrequencyBox(ValueBox& box);
// Commit of a phase box: text that is no number counts as 0; above 359.978 degrees or below 0 it is clipped to that
// end after the message "Maximum Phase Offset Exceeded!!!" that states the valid range. The box shows the word's
// degrees with its whole text selected. Returns the phase offset word (also the new tag).
long long CommitPhaseBox(ValueBox& box);
