#include "widgets/gui/LocaleDecimalSep.h"

#include "chip/NumberText.h"
#include "widgets/gui/velLocaleInfo.h"

void InstallLocaleDecimalSep() {
  auto previous = SetDecimalSepSource({});
  if (previous) {  // already answered, by this query or by one a test put in
    SetDecimalSepSource(std::move(previous));
    return;
  }
  SetDecimalSepSource([] { return LocaleDecimalSep(); });
}
