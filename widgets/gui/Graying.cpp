#include "widgets/gui/Graying.h"

#include <QCheckBox>
#include <QPalette>
#include <QRadioButton>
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
  // A check box or radio button draws its mark in its Text colour: that keeps the normal colour, so the state still
  // stands out from the grayed box (gray on the button face would not); only its caption grays.
  const bool marked = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
  SetHandColours(w, "gray", [marked](QPalette& p, const QPalette& inherited) {
    const QColor grayText = inherited.color(QPalette::Disabled, QPalette::Text);
    p.setColor(QPalette::Base, inherited.color(QPalette::Button));
    p.setColor(QPalette::Text, marked ? inherited.color(QPalette::Text) : grayText);
    p.setColor(QPalette::WindowText, grayText);
  });
}

bool IsGrayed(const QWidget* w) { return w && w->property(kGrayProperty).toBool(); }
