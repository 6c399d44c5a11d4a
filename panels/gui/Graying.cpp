#include "panels/gui/Graying.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kGrayProperty = "qdGrayed";
}

void SetGrayed(QWidget* w, bool bGray) {
  if (!w) return;
  w->setProperty(kGrayProperty, bGray);
  if (!bGray) {
    w->setPalette(QPalette());  // inherit again
    return;
  }
  QPalette p = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette();
  const QColor face = p.color(QPalette::Button);
  const QColor grayText = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
  p.setColor(QPalette::Base, face);
  p.setColor(QPalette::Text, grayText);
  p.setColor(QPalette::WindowText, grayText);
  w->setPalette(p);
}

bool IsGrayed(const QWidget* w) { return w && w->property(kGrayProperty).toBool(); }
