#pragma once

class QWidget;

// Graying is colour only: gray text on the button-face colour. The widget stays enabled and keeps working.
// SetGrayed(w, false) restores the inherited window colours.
void SetGrayed(QWidget* w, bool bGray);
// Whether SetGrayed(w, true) is in effect.
bool IsGrayed(const QWidget* w);
