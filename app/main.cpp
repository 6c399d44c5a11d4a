// The program: hands the command line to the start-up sequence and runs the event loop.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QTimer>
#include <thread>

#include "app/gui/ExitSignals.h"
#include "app/gui/GuardedApplication.h"
#include "app/gui/StartupTrace.h"
#include "app/gui/mMain.h"
#include "base/Notifier.h"

int main(int argc, char** argv) {
  TraceStartup("main");
  BlockExitSignals();
  // Reading the font configuration is the largest single piece of the first text drawn (toolbar, menus, start-up
  // window) and needs no application object: a second core does it while Qt connects to the display.
  std::thread fonts([] { FcInit(); });
  GuardedApplication app(argc, argv);
  fonts.join();
  TraceStartup("application");
  // The windows' class (WM_CLASS) is the application name: the desktop entry's StartupWMClass names it, and the
  // desktop file name is the window's application ID where the display server asks for one.
  QApplication::setApplicationName(kAppTitle);
  QGuiApplication::setDesktopFileName("com.veltrane.qd4107ev");
  QApplication::setOrganizationName("Veltrane");
  StartupOptions options;
  for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
  if (Main(options) == StartupResult::Fatal) return 1;
  ListenForExitSignals(&ExitApplication);
  // The first pass of the event loop has painted what start-up showed.
  QTimer::singleShot(
      0, [] { TraceStartup("event loop, " + std::to_string(QApplication::allWidgets().size()) + " widgets"); });
  return QApplication::exec();
}
