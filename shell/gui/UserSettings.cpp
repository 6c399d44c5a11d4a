#include "shell/gui/UserSettings.h"

#include <QSettings>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "widgets/gui/velLocaleInfo.h"

namespace {

constexpr const char* kOrganisation = "Veltrane";
constexpr const char* kLoadSavePath = "General/LoadSavePath";
constexpr const char* kExtClk = "General/IniExtClkValue";

}  // namespace

std::string DefaultExtClkSetting() { return FormatLocaleFixed(250.0, 9); }

void LoadUserSettings() {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kAppTitle);
  G().gLoadSavePath = store.value(kLoadSavePath, QString::fromStdString(G().gMyDocumentsPath)).toString().toStdString();
  G().gExtClkSetting = store.value(kExtClk, QString::fromStdString(DefaultExtClkSetting())).toString().toStdString();
}

void SaveUserSettings() {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kAppTitle);
  store.setValue(kLoadSavePath, QString::fromStdString(G().gLoadSavePath));
  store.setValue(kExtClk, QString::fromStdString(G().gExtClkSetting));
  store.sync();
}
