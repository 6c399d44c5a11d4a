#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The Options dialog: the "General" page with the start-up log viewer, OK and Cancel. The status polling box and
// interval (run-time options, never stored) sit outside the visible area of the dialog, as they always have: nothing
// in the program polls, so they are kept only for whoever sets them programmatically.
class frmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit frmOptions(QWidget* parent = nullptr);

  // The start-up log: gUserDataPath + "/startup.log".
  static std::string StartupLogPath();
  // Whether the interval text is valid: a whole number 0..65535.
  static bool IntervalTextValid(const QString& text);

 private:
  void OnIntervalChanged(const QString& text);
  void OnOK();
  void OnEditStartupLog();

  QTabWidget* sstOptTabs_;
  QPushButton* cmdEditStartupLog_;
  QCheckBox* chkEnableStatusPolling_;
  QLineEdit* txtPollingRate_;
  QLabel* lblErr0_;
};

// Opens the start-up log in the user's text editor. Returns false when nothing could be started; the dialog then
// says where the log is. Replaceable for tests.
extern std::function<bool(const std::string& path)> gOpenTextFile;
