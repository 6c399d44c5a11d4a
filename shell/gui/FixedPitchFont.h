#pragma once

#include <QFont>

// A font whose characters really all have one width, for texts laid out in columns (the register viewer, the Debug
// window's bit rows): `candidate` when it is one (by default the desktop's "fixed" font); otherwise, since a desktop
// theme may name a proportional font there, the "monospace" family at the candidate's size, or the first
// fixed-pitch family installed.
QFont FixedPitchFont();
QFont FixedPitchFont(const QFont& candidate);
