#include "shell/gui/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace {
// What the font draws, not what it claims: narrow and wide characters of the same advance.
bool DrawsFixedPitch(const QFont& font) {
  const QFontMetrics fm(font);
  return fm.horizontalAdvance("iiii") == fm.horizontalAdvance("WWWW") &&
         fm.horizontalAdvance('1') == fm.horizontalAdvance('0');
}

QFont AtSizeOf(QFont font, const QFont& size) {
  if (size.pointSizeF() > 0)
    font.setPointSizeF(size.pointSizeF());
  else if (size.pixelSize() > 0)
    font.setPixelSize(size.pixelSize());
  return font;
}
}  // namespace

QFont FixedPitchFont() { return FixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); }

QFont FixedPitchFont(const QFont& candidate) {
  if (DrawsFixedPitch(candidate)) return candidate;
  QFont mono = AtSizeOf(QFont("monospace"), candidate);
  mono.setStyleHint(QFont::Monospace);
  mono.setFixedPitch(true);
  if (DrawsFixedPitch(mono)) return mono;
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isFixedPitch(family)) continue;
    const QFont f = AtSizeOf(QFont(family), candidate);
    if (DrawsFixedPitch(f)) return f;
  }
  return mono;
}
