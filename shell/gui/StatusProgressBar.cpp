#include "shell/gui/StatusProgressBar.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "base/gui/Colours.h"

StatusProgressBar::StatusProgressBar(QWidget* parent) : QWidget(parent) {
  setObjectName("pbxProgress");
  setMinimumWidth(120);
}

void StatusProgressBar::SetRange(int min, int max) {
  min_ = min;
  max_ = std::max(min, max);
  value_ = std::clamp(value_, min_, max_);
  update();
}

void StatusProgressBar::SetValue(int value) {
  value_ = std::clamp(value, min_, max_);
  update();
}

void StatusProgressBar::SetText(const QString& text) {
  text_ = text;
  update();
}

void StatusProgressBar::SetBackground(const std::optional<QColor>& colour) {
  background_ = colour;
  update();
}

void StatusProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  p.fillRect(rect(), Background());
  const int span = max_ - min_;
  if (span > 0 && value_ > min_) {
    QRect bar = frame.adjusted(1, 1, 0, 0);
    bar.setWidth(static_cast<int>(static_cast<long long>(bar.width()) * (value_ - min_) / span));
    p.fillRect(bar, palette().color(QPalette::Highlight));
  }
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(frame);
  if (!text_.isEmpty()) {
    p.setPen(ReadableOn(palette().color(QPalette::WindowText), Background()));
    p.drawText(rect(), Qt::AlignCenter, text_);
  }
}

namespace {
QPointer<StatusProgressBar>& Shared() {
  static QPointer<StatusProgressBar> bar;
  return bar;
}
}  // namespace

void SetSharedProgressBar(StatusProgressBar* bar) { Shared() = bar; }
StatusProgressBar* SharedProgressBar() { return Shared().data(); }

void ProgressInit(int min, int max, const std::string& text) {
  StatusProgressBar* bar = SharedProgressBar();
  if (!bar) return;
  bar->SetRange(min, max);
  bar->SetText(QString::fromStdString(text));
  bar->SetValue(min);
  bar->repaint();
}

void ProgressSetValue(int value) {
  StatusProgressBar* bar = SharedProgressBar();
  if (!bar) return;
  bar->SetValue(value);
  bar->repaint();
}

void ProgressReset() {
  StatusProgressBar* bar = SharedProgressBar();
  if (!bar) return;
  bar->SetText({});
  bar->SetBackground(std::nullopt);
  bar->SetValue(bar->Min());
  bar->repaint();
}
