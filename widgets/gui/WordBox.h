#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The value boxes of the word editors (output frequency, phase offset, ramp rate): right-aligned line edits.
struct WordBoxSpec {
  QString tip;         // tool tip; empty for none
  QString text;        // starting text
  int maxLength = 0;   // characters the box takes; 0 leaves the line edit's own limit
  int widthChars = 0;  // > 0: a fixed width of this many digits of the box's font ...
  int widthPad = 14;   // ... plus this many pixels of frame and margin
};

// A box named `name` (objectName) as `spec` says.
QLineEdit* MakeWordBox(QWidget* parent, const QString& name, const WordBoxSpec& spec);

// Whether every character of `text` is one of the ASCII characters of `set` (true for an empty text): how the
// editors tell a typed hex or binary word from anything else.
bool OnlyCharsOf(const QString& text, const char* set);
