#pragma once

#include <QApplication>

// The program's application object. An exception that leaves a window's handler (a conversion beyond its numbers'
// range, a fault in a slot) would end the program through Qt's event loop: here, at the one boundary every event
// passes, it is reported in a message box and the program goes on with the next event.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
