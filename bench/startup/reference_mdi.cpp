// The yardstick of the start-up benchmark: a minimal Qt 6 MDI program that shows as many widgets as the program
// does when it is ready (the count comes on the command line), in a main window with a menu, a toolbar, a status
// bar and two child windows of labels, line edits and buttons. It traces its start as the program does
// (QD_STARTUP_TRACE) and quits after the first pass of its event loop.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <string>

#include "app/gui/StartupTrace.h"

namespace {

QWidget* ChildWindow(QMdiArea* area, const QString& title) {
  auto* form = new QWidget;
  form->setWindowTitle(title);
  new QGridLayout(form);
  area->addSubWindow(form)->show();
  return form;
}

// Adds label / line edit / button triples to the two child windows until the application has `target` widgets.
void Fill(QWidget* a, QWidget* b, int target) {
  for (int i = 0; QApplication::allWidgets().size() < target; ++i) {
    QWidget* form = i % 2 ? b : a;
    auto* grid = static_cast<QGridLayout*>(form->layout());
    const int row = i / 2;
    QWidget* w = nullptr;
    switch (row % 3) {
      case 0:
        w = new QLabel(QString("Label %1").arg(i), form);
        break;
      case 1:
        w = new QLineEdit(QString::number(i), form);
        break;
      default:
        w = new QPushButton(QString("Button %1").arg(i), form);
        break;
    }
    grid->addWidget(w, row / 2, row % 2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  TraceStartup("main");
  QApplication app(argc, argv);
  TraceStartup("application");
  const int target = argc > 1 ? std::atoi(argv[1]) : 200;

  QMainWindow main;
  main.setWindowTitle("Reference MDI program");
  for (const char* menu : {"File", "I/O", "View", "Help"}) {
    QMenu* m = main.menuBar()->addMenu(menu);
    for (int i = 0; i < 5; ++i) m->addAction(QString("%1 item %2").arg(menu).arg(i));
  }
  QToolBar* bar = main.addToolBar("Toolbar");
  for (int i = 0; i < 9; ++i) bar->addAction(QString("Tool %1").arg(i));
  main.statusBar()->addWidget(new QLabel("Not Connected"));
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  QWidget* a = ChildWindow(area, "Control");
  QWidget* b = ChildWindow(area, "Single Tone");
  Fill(a, b, target);
  main.showMaximized();

  QTimer::singleShot(0, [] {
    TraceStartup("event loop, " + std::to_string(QApplication::allWidgets().size()) + " widgets");
    QApplication::quit();
  });
  return QApplication::exec();
}
