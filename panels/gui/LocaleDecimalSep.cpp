#include "panels/gui/LocaleDecimalSep.h"

#include <QLocale>

#include "panels/NumberText.h"

void InstallLocaleDecimalSep() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetDecimalSepSource([] {
    const QString zero = QLocale().toString(0.0, 'f', 2);
    return zero.size() >= 2 ? QString(zero.at(1)).toStdString() : std::string(".");
  });
}
