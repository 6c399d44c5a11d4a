#pragma once

#include <string>

// Key/value access to one INI file (QSettings in INI format). The application name is the section used when a call
// names none. The program creates one (file "Settings.ini" in the program folder, application "QD4107EvalSoft") but
// keeps no setting in it.
class IniAccess {
 public:
  // File "<executable name>.ini", application name = the executable name.
  IniAccess();

  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& path) { fileName_ = path; }
  std::string AppName() const { return appName_; }
  void SetAppName(const std::string& name) { appName_ = name; }

  // The key's text from `sectionName` (AppName when empty), or `defaultVal` when absent; at most 199 characters.
  std::string GetPPString(const std::string& key, const std::string& defaultVal,
                          const std::string& sectionName = {}) const;
  // The key's value from section AppName as a whole number, or `defaultVal` when absent or not a number.
  long GetPPLongInt(const std::string& key, long defaultVal) const;
  // Writes the key into `sectionName` (AppName when empty). Returns false when the file cannot be written.
  bool WritePPString(const std::string& key, const std::string& value, const std::string& sectionName = {});
  // The whole AppName section as "key=value" entries separated by CR LF (at most 4096 characters).
  std::string GetPPSection() const;
  // Replaces the AppName section with the "key=value" entries of `section` (separated by CR LF or LF).
  bool WritePPSection(const std::string& section);

 private:
  std::string fileName_;
  std::string appName_;
};
