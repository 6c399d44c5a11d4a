#include "widgets/gui/ButtonKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled()) return false;
    // Holding Enter must not load the chip again and again.
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

}  // namespace

void InstallEnterPressesButton() {
  static QPointer<EnterPressesButton> installed;
  if (installed || !qApp) return;
  installed = new EnterPressesButton(qApp);
  qApp->installEventFilter(installed);
}
