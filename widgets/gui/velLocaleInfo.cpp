#include "widgets/gui/velLocaleInfo.h"

velLocaleInfo::velLocaleInfo() : systemDefault_(QLocale::system()), userDefault_(QLocale()), inUse_(userDefault_) {}

std::string velLocaleInfo::LCID() const { return inUse_.name().toStdString(); }

void velLocaleInfo::SetLCID(int which) { inUse_ = which == 1 ? userDefault_ : systemDefault_; }

std::string velLocaleInfo::UserDefLCID() const { return userDefault_.name().toStdString(); }

std::string velLocaleInfo::SystemDefLCID() {
  inUse_ = systemDefault_;
  return inUse_.name().toStdString();
}

std::string velLocaleInfo::GetLocaleInfo(LCType type) const {
  switch (type) {
    case LCType::DecimalSep:
      return inUse_.decimalPoint().toStdString();
    case LCType::NegativeSign:
      return inUse_.negativeSign().toStdString();
    case LCType::EnglishLanguage:
      return QLocale::languageToString(inUse_.language()).toStdString();
    case LCType::EnglishCountry:
      return QLocale::territoryToString(inUse_.territory()).toStdString();
  }
  return {};
}

std::string LocaleDecimalSep() { return QLocale().decimalPoint().toStdString(); }

std::string FormatLocaleFixed(double value, int decimals) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals).toStdString();
}

bool ParseLocaleNumber(const std::string& text, double& value) {
  bool ok = false;
  double v = QLocale().toDouble(QString::fromStdString(text).trimmed(), &ok);
  if (ok) value = v;
  return ok;
}
