#pragma once

#include <QDialog>
#include <string>

// The About box: caption "About " + the application title, the program version, the running system and locale.
class frmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit frmAbout(QWidget* parent = nullptr);
};

// "Version " + major.minor.revision of this build.
std::string VersionText();
