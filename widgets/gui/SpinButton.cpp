#include "widgets/gui/SpinButton.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(arrow);
  b->setAutoRepeat(true);
  b->setAutoRepeatDelay(400);
  b->setAutoRepeatInterval(80);
  // A click takes the focus, so a value box being typed in commits before the step acts on its word.
  b->setFocusPolicy(Qt::ClickFocus);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  b->setFixedWidth(17);
  return b;
}
}  // namespace

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), up_(MakeArrow(this, Qt::UpArrow, "up")), down_(MakeArrow(this, Qt::DownArrow, "down")) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  lay->addWidget(up_);
  lay->addWidget(down_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinButton::Step(int direction) {
  if (direction == 0) return;
  value_ = direction > 0 ? 1 : -1;
  emit Change(value_);
  value_ = 0;
}

QSize SpinButton::sizeHint() const { return {17, 24}; }
