#include "app/gui/GuardedApplication.h"

#include <exception>
#include <string>

#include "base/Notifier.h"

namespace {

void Report(const std::string& what) {
  notifier().MsgBox("The last action could not be completed:\r\n\r\n" + what +
                        "\r\n\r\nThe program goes on; check the values the windows show.",
                    {}, MsgIcon::Warning);
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report("an unexpected fault");
  }
  return false;
}
