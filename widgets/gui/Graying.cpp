#include "widgets/gui/Graying.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

#include "base/gui/Colours.h"

namespace {
constexpr const char* kGrayProperty = "qdGrayed";
}

void SetGrayed(QWidget* w, bool bGray) {
  if (!w) return;
  w->setProperty(kGrayProperty, bGray);
  if (!bGray) {
    ClearHandColours(w);  // inherit again
    return;
  }
  // Taken from the palette the widget inherits each time it changes, so a grayed field follows a switch between a
  // light and a dark desktop.
  SetHandColours(w, "gray", [](QPalette& p, const QPalette& inherited) {
    const QColor grayText = inherited.color(QPalette::Disabled, QPalette::Text);
    p.setColor(QPalette::Base, inherited.color(QPalette::Button));
    p.setColor(QPalette::Text, grayText);
    p.setColor(QPalette::WindowText, grayText);
  });
}

bool IsGrayed(const QWidget* w) { return w && w->property(kGrayProperty).toBool(); }
