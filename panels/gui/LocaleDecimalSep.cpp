#include "panels/gui/LocaleDecimalSep.h"

#include <QLocale>

#include "panels/NumberText.h"

void InstallLocaleDecimalSep() {
  auto previous = SetDecimalSepSource({});
  if (previous) {  // already answered, by this query or by one a test put in
    SetDecimalSepSource(std::move(previous));
    return;
  }
  SetDecimalSepSource([] {
    const QString zero = QLocale().toString(0.0, 'f', 2);
    return zero.size() >= 2 ? QString(zero.at(1)).toStdString() : std::string(".");
  });
}
