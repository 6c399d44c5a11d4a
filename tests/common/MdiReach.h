#pragma once
// Whether a control of a child window can be brought into view in the main window's MDI area.

#include <QCoreApplication>
#include <QMdiArea>
#include <QScrollBar>
#include <QWidget>

// True when `w` lies wholly inside the visible part of `area` at one of the four extreme scroll positions (the
// windows' buttons sit at their edges). The scroll bars are put back to 0 afterwards.
inline bool ReachableInArea(QMdiArea* area, QWidget* w) {
  QScrollBar* h = area->horizontalScrollBar();
  QScrollBar* v = area->verticalScrollBar();
  bool reached = false;
  for (int x : {h->minimum(), h->maximum()}) {
    for (int y : {v->minimum(), v->maximum()}) {
      h->setValue(x);
      v->setValue(y);
      QCoreApplication::processEvents();
      const QRect r(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
      reached = reached || area->viewport()->rect().contains(r);
    }
  }
  h->setValue(0);
  v->setValue(0);
  QCoreApplication::processEvents();
  return reached;
}
