#pragma once
// Whether a control of a child window can be brought into view in the main window's MDI area.

#include <QCoreApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

// Whether `w` lies wholly inside the visible part of `area` now.
inline bool VisibleInArea(QMdiArea* area, QWidget* w) {
  return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
}

// Scrolls `area` so that `w` lies wholly inside its visible part: straight to it, else to the first of its four extreme
// scroll positions at which it does, unless it does already. Returns false, with the scroll bars at 0, when
// there is none.
inline bool ScrollIntoView(QMdiArea* area, QWidget* w) {
  if (VisibleInArea(area, w)) return true;
  QScrollBar* h = area->horizontalScrollBar();
  QScrollBar* v = area->verticalScrollBar();
  // Straight to it first (a control amid a window larger than the area is at none of the extremes): the windows
  // move by as much as the scroll bars' values change.
  const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
  const QRect view = area->viewport()->rect();
  auto shift = [](int low, int high, int viewLow, int viewHigh) {
    return low < viewLow ? low - viewLow : (high > viewHigh ? std::min(high - viewHigh, low - viewLow) : 0);
  };
  h->setValue(h->value() + shift(r.left(), r.right(), view.left(), view.right()));
  v->setValue(v->value() + shift(r.top(), r.bottom(), view.top(), view.bottom()));
  QCoreApplication::processEvents();
  if (VisibleInArea(area, w)) return true;
  for (int x : {h->minimum(), h->maximum()}) {
    for (int y : {v->minimum(), v->maximum()}) {
      h->setValue(x);
      v->setValue(y);
      QCoreApplication::processEvents();
      if (VisibleInArea(area, w)) return true;
    }
  }
  h->setValue(0);
  v->setValue(0);
  QCoreApplication::processEvents();
  return false;
}

// Whether `w` can be scrolled into view; the scroll bars are put back to 0 afterwards.
inline bool ReachableInArea(QMdiArea* area, QWidget* w) {
  const bool reached = ScrollIntoView(area, w);
  area->horizontalScrollBar()->setValue(0);
  area->verticalScrollBar()->setValue(0);
  QCoreApplication::processEvents();
  return reached;
}
