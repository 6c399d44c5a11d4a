#pragma once
// Whether a control of a child window can be brought into view in the main window's MDI area.

#include <QCoreApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QWidget>

// Whether `w` lies wholly inside the visible part of `area` now.
inline bool VisibleInArea(QMdiArea* area, QWidget* w) {
  return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
}

// Scrolls `area` to the first of its four extreme scroll positions (the windows' buttons sit at their edges) at which
// `w` lies wholly inside its visible part, unless it does already. Returns false, with the scroll bars at 0, when
// there is none.
inline bool ScrollIntoView(QMdiArea* area, QWidget* w) {
  if (VisibleInArea(area, w)) return true;
  QScrollBar* h = area->horizontalScrollBar();
  QScrollBar* v = area->verticalScrollBar();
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
