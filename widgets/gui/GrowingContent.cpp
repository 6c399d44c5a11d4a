#include "widgets/gui/GrowingContent.h"

#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

namespace {

class ContentWatch : public QObject {
 public:
  explicit ContentWatch(QWidget* form) : QObject(form), form_(form) {
    form->installEventFilter(this);
    for (QLabel* l : form->findChildren<QLabel*>()) l->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* label = qobject_cast<QLabel*>(watched)) {
      if (event->type() == QEvent::Resize || event->type() == QEvent::Show) FitHeight(label);
      return false;
    }
    if (watched != form_) return false;
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) GrowFrame();
    return false;
  }

 private:
  static void FitHeight(QLabel* label) {
    if (!label->wordWrap() || label->width() <= 0) return;
    const int needed = label->heightForWidth(label->width());
    if (needed > 0 && needed != label->minimumHeight()) label->setMinimumHeight(needed);
  }

  void GrowFrame() {
    auto* sub = qobject_cast<QMdiSubWindow*>(form_->parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : (form_->isWindow() ? form_ : nullptr);
    if (!frame || frame->isMaximized() || frame->isMinimized()) return;
    const QSize least = form_->minimumSizeHint().expandedTo(form_->minimumSize());
    const QSize short_ = least - form_->size();
    if (short_.width() <= 0 && short_.height() <= 0) return;
    frame->resize(frame->size() + short_.expandedTo(QSize(0, 0)));
    if (!sub || !sub->mdiArea()) return;
    // Grown within the area's visible part as far as it fits there: to the left and up, not past the edge.
    const QRect area = sub->mdiArea()->viewport()->rect();
    sub->move(std::max(area.left(), std::min(sub->x(), area.right() + 1 - sub->width())),
              std::max(area.top(), std::min(sub->y(), area.bottom() + 1 - sub->height())));
  }

  QWidget* form_;
};

}  // namespace

void FollowGrowingContent(QWidget* form) { new ContentWatch(form); }
