#pragma once

#include <QLocale>
#include <string>

// The locale reader. It knows two locales, the system default (the session's locale) and the user default (the
// program's default QLocale, which tests switch with QLocale::setDefault), and has one of them in use.
class velLocaleInfo {
 public:
  enum class LCType { DecimalSep, NegativeSign, EnglishLanguage, EnglishCountry };

  velLocaleInfo();

  // The locale in use, and its identifier text (e.g. "de_DE").
  const QLocale& Locale() const { return inUse_; }
  std::string LCID() const;
  // 1 selects the user default; any other value the system default.
  void SetLCID(int which);
  std::string UserDefLCID() const;
  // Makes the system default the locale in use and returns its identifier.
  std::string SystemDefLCID();
  // One information string of the locale in use; empty when there is none.
  std::string GetLocaleInfo(LCType type) const;

 private:
  QLocale systemDefault_;
  QLocale userDefault_;
  QLocale inUse_;
};

// The separator text and its character code, as the user default locale has them now.
std::string LocaleDecimalSep();
// Formats `value` with `decimals` decimals and the user locale's separator, without group separators.
std::string FormatLocaleFixed(double value, int decimals);
// Reads a number written with the user locale's rules (the separator, optional group separators). Returns false
// and leaves `value` unchanged when the text is not a number.
bool ParseLocaleNumber(const std::string& text, double& value);
