#include "shell/gui/IniAccess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

QString Key(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

}  // namespace

IniAccess::IniAccess() {
  const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  appName_ = exe.toStdString();
  fileName_ = appName_ + ".ini";
}

std::string IniAccess::GetPPString(const std::string& key, const std::string& defaultVal,
                                   const std::string& sectionName) const {
  QSettings ini(QString::fromStdString(fileName_), QSettings::IniFormat);
  const QString k = Key(sectionName.empty() ? appName_ : sectionName, key);
  if (!ini.contains(k)) return defaultVal;
  return ini.value(k).toString().left(199).toStdString();
}

long IniAccess::GetPPLongInt(const std::string& key, long defaultVal) const {
  QSettings ini(QString::fromStdString(fileName_), QSettings::IniFormat);
  bool ok = false;
  const long v = ini.value(Key(appName_, key)).toString().trimmed().toLong(&ok);
  return ok ? v : defaultVal;
}

bool IniAccess::WritePPString(const std::string& key, const std::string& value, const std::string& sectionName) {
  QSettings ini(QString::fromStdString(fileName_), QSettings::IniFormat);
  ini.setValue(Key(sectionName.empty() ? appName_ : sectionName, key), QString::fromStdString(value));
  ini.sync();
  return ini.status() == QSettings::NoError;
}

std::string IniAccess::GetPPSection() const {
  QSettings ini(QString::fromStdString(fileName_), QSettings::IniFormat);
  ini.beginGroup(QString::fromStdString(appName_));
  QString out;
  for (const QString& k : ini.childKeys()) {
    if (!out.isEmpty()) out += "\r\n";
    out += k + "=" + ini.value(k).toString();
  }
  return out.left(4096).toStdString();
}

bool IniAccess::WritePPSection(const std::string& section) {
  QSettings ini(QString::fromStdString(fileName_), QSettings::IniFormat);
  ini.remove(QString::fromStdString(appName_));
  ini.beginGroup(QString::fromStdString(appName_));
  for (const QString& line : QString::fromStdString(section).split('\n', Qt::SkipEmptyParts)) {
    const QString entry = line.trimmed();
    const qsizetype eq = entry.indexOf('=');
    if (eq <= 0) continue;
    ini.setValue(entry.left(eq).trimmed(), entry.mid(eq + 1));
  }
  ini.endGroup();
  ini.sync();
  return ini.status() == QSettings::NoError;
}
