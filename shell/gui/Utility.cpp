#include "shell/gui/Utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSysInfo>

#include "base/Notifier.h"

void SelectAllText(QLineEdit* box) {
  if (box) box->setSelection(0, static_cast<int>(box->text().size()));
}

void PlaySysSound(const std::string& name) { notifier().PlaySysSound(name); }

std::string GetWindowsVersion() {
  QString text = QSysInfo::prettyProductName();
  const QString kernel = QSysInfo::kernelType() + " " + QSysInfo::kernelVersion();
  if (!text.contains(QSysInfo::kernelVersion())) text += ", " + kernel;
  text += " (" + QSysInfo::currentCpuArchitecture() + ")";
  return text.toStdString();
}

bool IsWin2000OrXP() {
  const std::string v = GetWindowsVersion();
  return v == "Windows XP" || v == "Windows 2000";
}

bool SoundOutputAvailable() {
  // ALSA names playback devices pcmC<card>D<device>p.
  const QStringList playback = QDir("/dev/snd").entryList({"pcmC*p"}, QDir::System | QDir::Files);
  return !playback.isEmpty();
}
