#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// Colours the windows set by hand, kept legible in the desktop's light or dark palette and after it changes while
// the program runs.

// A colour stored as 0x00BBGGRR (the indicator colours of the program-wide state) as a QColor.
QColor FromBGR(uint32_t bgr);

// How far two colours stand apart by relative luminance: 1 (alike) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast that hand-coloured text keeps against its background: what it says (a warning, a value) reads
// like body text.
inline constexpr double kMinTextContrast = 4.5;
// The least contrast of a mark that is no text (a frame, a curve, a bar) against what lies around it.
inline constexpr double kMinMarkContrast = 3.0;

// `tone` itself when it reaches `least` against `background`; otherwise the same hue made lighter (on a dark
// background) or darker (on a light one), just as far as needed.
QColor ReadableOn(const QColor& tone, const QColor& background, double least = kMinTextContrast);

// The charts' dark theme goes with a dark window (one whose background is darker than mid-grey).
bool WantsDarkChart(const QPalette& window);
// The lightest part of the dark chart theme's background, which curves and lines must stand out from.
inline const QColor kDarkChartBackground(0x2e, 0x30, 0x3a);

// A background tint picked for a light window, as it suits `window`: itself there, and on a dark window the same hue
// as dark as it is light, so that the dark window's light text stays readable on it.
QColor TintFor(const QColor& tint, const QColor& window);

// Sets roles of `palette`, which the steps before it may have set already, from `inherited`: the palette the widget
// has without colours of its own (its parent's, or the application's for a window), the desktop's present colours.
using PaletteStep = std::function<void(QPalette& palette, const QPalette& inherited)>;

// Hand colours of `w` that follow the palette: `step` runs now and again whenever the palette `w` inherits changes
// (the desktop switching between light and dark). Steps run in the order they were last set; setting a `kind`
// again replaces its step and moves it last.
void SetHandColours(QWidget* w, const std::string& kind, PaletteStep step);
// Drops the step of `kind` (every step with the one-argument form): `w` inherits those roles again.
void ClearHandColours(QWidget* w, const std::string& kind);
void ClearHandColours(QWidget* w);

// The text of `w` (window, box and button text) in the hue `tone`, made readable (ReadableOn) against `w`'s own
// background role, or against `background` of its palette when something else paints behind it. No tone: the
// inherited text colour again.
void SetTextTone(QWidget* w, const std::optional<QColor>& tone,
                 std::optional<QPalette::ColorRole> background = std::nullopt);
