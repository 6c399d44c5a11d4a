#include "shell/gui/KeyFilterEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

class KeyFilterChain : public QObject {
 public:
  KeyFilterChain(QLineEdit* box, std::vector<KeyFilterFn> chain) : QObject(box), chain_(std::move(chain)) {
    setObjectName("KeyFilterChain");
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Navigation and editing keys without text (arrows, Delete, Home...) are not keystrokes of the box's text.
    if (text.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
      return QObject::eventFilter(watched, event);
    const char16_t ch = text.at(0).unicode();
    const int code = ch > 255 ? 0 : RunKeyFilters(chain_, ch);
    if (code == 0) return true;
    if (code == ch) return false;
    // A filter changed the character (e.g. "e" to "E"): insert the changed one instead.
    QKeyEvent changed(QEvent::KeyPress, key->key(), key->modifiers(), QString(QChar(code)));
    static_cast<QLineEdit*>(watched)->event(&changed);
    return true;
  }

 private:
  std::vector<KeyFilterFn> chain_;
};

}  // namespace

int RunKeyFilters(const std::vector<KeyFilterFn>& chain, int code) {
  for (const auto& f : chain) {
    if (code == 0) break;
    code = f(code);
  }
  return code;
}

void InstallKeyFilters(QLineEdit* box, std::vector<KeyFilterFn> chain) {
  if (!box) return;
  if (auto* old = box->findChild<QObject*>("KeyFilterChain", Qt::FindDirectChildrenOnly)) {
    box->removeEventFilter(old);
    delete old;
  }
  box->installEventFilter(new KeyFilterChain(box, std::move(chain)));
}
