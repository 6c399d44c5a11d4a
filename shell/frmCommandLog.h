#pragma once

#include <QWidget>
#include <deque>
#include <string>

#include "chip/ScriptWriters.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Command Log" window: the operations the windows have sent to the chip in this session, newest last, as a
// script in the chosen language: Python (the qd4107 module), SCPI (for qd4107d) or a shell script of qd4107ctl
// commands. The text is always the whole script, ready to run: Copy puts it on the clipboard, Save As... writes it
// to a file (.py, .scpi, .sh: the file's extension picks the language, else the one shown), Clear forgets the
// operations so far (a -RECORD file keeps them), and "Pause recording" stops recording until it is unchecked.
class frmCommandLog : public QWidget {
  Q_OBJECT
 public:
  explicit frmCommandLog(QWidget* parent = nullptr);
  ~frmCommandLog() override;

  // Room for the script's comment lines and a screenful of operations.
  QSize sizeHint() const override;
  // Shows the whole log again in the chosen language.
  void RefreshFormVals();
  ScriptLanguage Language() const;
  // The script shown.
  std::string Text() const;

  void cmbLanguage_Click();
  void cmdCopy_Click();
  void cmdClear_Click();
  void cmdSaveAs_Click();
  void chkPause_Click();

  QLabel* lblLanguage = nullptr;
  QComboBox* cmbLanguage = nullptr;
  QPlainTextEdit* txtLog = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdSaveAs = nullptr;
  QCheckBox* chkPause = nullptr;

 private:
  // A new operation: added at the end, or the whole log shown again when old ones were dropped meanwhile.
  void OnRecorded(const RecordedOp& op);

  // Takes the operations the recorder has dropped since off the top of the text, and writes the header anew.
  void DropShown(long count);

  int listener_ = 0;
  double clockMHz_ = 0;      // the external clock the shown script has set so far
  long dropped_ = 0;         // the recorder's dropped count the text shows
  int headerLines_ = 0;      // lines of the header at the top of the text
  std::deque<int> opLines_;  // lines of each operation shown, oldest first
};
