#pragma once

class QWidget;

// Graying is colour only: gray text on the button-face colour. The widget stays enabled and keeps working.
// The gray follows the palette the widget inherits (a desktop switching between light and dark). SetGrayed(w, false)
// restores the inherited window colours (and drops any other hand colour of the widget, base/gui/Colours.h).
void SetGrayed(QWidget* w, bool bGray);
// Whether SetGrayed(w, true) is in effect.
bool IsGrayed(const QWidget* w);
