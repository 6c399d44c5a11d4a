// The program: hands the command line to the start-up sequence and runs the event loop.
#include <QApplication>

#include "app/gui/mMain.h"
#include "base/Notifier.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppTitle);
  QApplication::setOrganizationName("Veltrane");
  StartupOptions options;
  for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
  if (Main(options) == StartupResult::Fatal) return 1;
  return QApplication::exec();
}
