#pragma once

#include <QDialog>
#include <array>
#include <string>

class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class OkCancelRow;
class SpinButton;
class ValueBox;

// The frequency word editor: the value of a frequency box in MHz and its tuning word of N bits (a multiple of 8 up
// to 48) in decimal, hex and binary, every view kept in step with the one being edited. It talks back only through
// the caller's box: on OK the box's tag becomes the word (D zero-padded decimal digits) and its text the frequency;
// on Cancel the box is left alone, except that an empty tag becomes "0". The register maps are never touched.
class frmEditOutFreq : public QDialog {
  Q_OBJECT
 public:
  // Opens the editor modally on `target` with `caption`, system clock `SysClk` (MHz) and width `N`; applies the
  // result to `target` when it closes. True after OK.
  static bool ShowEditDialog(ValueBox& target, const std::string& caption, double SysClk, int N,
                             QWidget* parent = nullptr);

  frmEditOutFreq(ValueBox& target, const std::string& caption, double SysClk, int N, QWidget* parent = nullptr);
  ~frmEditOutFreq() override;
  // Writes the result into the target as described above (ShowEditDialog calls it after exec()).
  void ApplyResult();

  // Rewrites every view except the one being edited from word `w`.
  void UpdateTWDisplays(long long w);
  void SetFreqBoxMaxLength(long long w);
  void txtOutputFreqVal_Commit();
  void txtTWDec_Commit();
  void txtTWHex_Commit();
  void txtTW_Commit(int k);
  void vscDecTWVal_Change(int value);

  bool Result = false;
  QLineEdit* txtOutputFreqVal;
  SpinButton* vscDecTWVal;
  QGroupBox* fraTunningWord;
  QLineEdit* txtTWDec;
  QLineEdit* txtTWHex;
  std::array<QLineEdit*, 6> txtTW{};  // box 5 is the leftmost (most significant byte)
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QFrame* shpOKHilight;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void SetupKeys();
  long long MaxWord() const { return (1LL << N_) - 1; }
  std::string FreqText(long long w, bool withClock) const;

  ValueBox& target_;
  int N_;
  double sysClk_;
  std::string freqMask_;
  int D_;            // decimal digits of 2^N - 1
  int H_;            // hex digits
  std::string sep_;  // decimal separator when the dialog opened
  bool started_ = false;
  QWidget* editing_ = nullptr;  // the box whose commit is running
  OkCancelRow* buttons_ = nullptr;
};
