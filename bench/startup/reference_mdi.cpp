// The yardstick of the start-up benchmark: a minimal Qt 6 MDI program that shows as many widgets as the program
// does when it is ready (the count comes on the command line), in a main window with a menu, a toolbar, a status
// bar and two child windows of labels, line edits and buttons. It traces its start as the program does
// (QD_STARTUP_TRACE) and quits after the first pass of its event loop.
//
// With "startup-window" after the count it first shows a start-up window made as plainly as Qt allows but like the
// program's: frameless, centred, a gradient with a sine sweep, the title, version and platform labels in their
// sizes, and a status box in a fixed-pitch font that takes the program's status lines one at a time and is drawn
// at once after each. Its widgets count towards the total.
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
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

class StartupWindow : public QWidget {
 public:
  StartupWindow() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setFixedSize(540, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->addWidget(Label("Reference MDI program", 20, true));
    layout->addWidget(Label("Version 1.0.0", 11, false));
    layout->addWidget(Label("for Linux desktops", 9, false));
    layout->addSpacing(18);
    layout->addWidget(Label("Status:", 9, true));
    status_ = new QPlainTextEdit(this);
    status_->setReadOnly(true);
    status_->setFrameShape(QFrame::NoFrame);
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(9);
    status_->setFont(mono);
    QPalette p = status_->palette();
    p.setColor(QPalette::Text, Qt::cyan);
    p.setColor(QPalette::Base, Qt::black);
    status_->setPalette(p);
    layout->addWidget(status_, 1);
  }

  void Show() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();
    QCoreApplication::processEvents();
  }

  void AddLine(const char* line) {
    if (status_->document()->isEmpty())
      status_->setPlainText(line);
    else
      status_->appendPlainText(line);
    status_->verticalScrollBar()->setValue(status_->verticalScrollBar()->maximum());
    status_->repaint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(18, 42, 96));
    g.setColorAt(1, QColor(4, 10, 32));
    p.fillRect(rect(), g);
    for (int k = 0; k < 3; ++k) {
      QPainterPath path(QPointF(0, 110 + 26 * std::sin(k)));
      for (int x = 4; x <= width(); x += 4) path.lineTo(x, 110 + 26 * std::sin((x / 60.0) * (1.0 + 0.35 * k) + k));
      p.setPen(QPen(QColor(0, 200, 255, 60 - k * 15), 2));
      p.drawPath(path);
    }
  }

 private:
  QLabel* Label(const char* text, int pointSize, bool bold) {
    auto* label = new QLabel(text, this);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    return label;
  }

  QPlainTextEdit* status_;
};

}  // namespace

int main(int argc, char** argv) {
  TraceStartup("main");
  QApplication app(argc, argv);
  TraceStartup("application");
  const int target = argc > 1 ? std::atoi(argv[1]) : 200;
  std::unique_ptr<StartupWindow> startup;
  if (argc > 2 && std::strcmp(argv[2], "startup-window") == 0) startup = std::make_unique<StartupWindow>();
  // The program's status lines, before the main window is shown and after.
  const char* const early[] = {"Initializing USB I/0 Interface...",
                               "   Checking for USB Drivers...",
                               "   USB Driver Found.",
                               "      Error - Evaluation Board Not Found...",
                               "",
                               "Loading Program Graphics...",
                               "",
                               "Loading Main Window..."};
  const char* const late[] = {"Loading Control Window...",
                              "Loading Single Tone Control Window...",
                              "",
                              "Reseting Evaluation Board & Software...",
                              "",
                              "Software is ready!"};
  if (startup) startup->Show();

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
  if (startup)
    for (const char* line : early) startup->AddLine(line);
  main.showMaximized();
  if (startup) {
    for (const char* line : late) startup->AddLine(line);
    startup->raise();
  }

  QTimer::singleShot(0, [] {
    TraceStartup("event loop, " + std::to_string(QApplication::allWidgets().size()) + " widgets");
    QApplication::quit();
  });
  return QApplication::exec();
}
