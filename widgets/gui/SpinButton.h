#pragma once

#include <QWidget>

class QToolButton;

// The small up/down control beside a value box. It rests at 0: a click on the up arrow sets the value +1, the down
// arrow -1, emits Change() with that value and sets the value back to 0 (as the handlers expect). Holding an arrow
// repeats. The arrows are the children "up" and "down".
class SpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit SpinButton(QWidget* parent = nullptr);

  // +1, -1 while a step is being handled; 0 at rest.
  int Value() const { return value_; }
  // What an arrow click does: direction > 0 is up, < 0 is down, 0 does nothing.
  void Step(int direction);

  QSize sizeHint() const override;

 signals:
  void Change(int value);

 private:
  int value_ = 0;
  QToolButton* up_;
  QToolButton* down_;
};
