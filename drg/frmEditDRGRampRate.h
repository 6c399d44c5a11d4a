#pragma once

#include <QDialog>
#include <array>
#include <string>

class QFrame;
class QGroupBox;
class QLineEdit;
class OkCancelRow;
class QPushButton;
class SpinButton;
class ValueBox;

// "Edit DRG Ramp Rate": one step interval of the DRG window shown four ways at once, as the interval in µs and as
// its 16-bit ramp-rate word in decimal, hex and two binary bytes; editing any view updates the others and the spin
// steps the word by one within 0..65535. Every conversion uses the clock the dialog was opened with (RRSysClk). On
// OK the caller's box takes the interval text and the word (its tag); on Cancel or closing nothing changes.
class frmEditDRGRampRate : public QDialog {
  Q_OBJECT
 public:
  // Stores `SysClk` (MHz) as RRSysClk, opens the dialog modally on `TargetBox` with `caption` and applies the result
  // when it closes. True after OK.
  static bool ShowEditDialog(ValueBox& TargetBox, const std::string& caption, double SysClk, QWidget* parent = nullptr);

  frmEditDRGRampRate(ValueBox& TargetBox, const std::string& caption, QWidget* parent = nullptr);
  ~frmEditDRGRampRate() override;
  void ApplyResult();

  // Shows word `word` in every view except the one being edited.
  void UpdateRRDisplays(long long word);
  void txtRampRateTime_Commit();
  void txtDec_Commit();
  void txtHex_Commit();
  void txtBin_Commit();
  void vscRampRateTime_Change(int value);

  bool DialogResult = false;
  double MaxRRTime = 0;  // µs, at the dialog's clock
  double MinRRTime = 0;
  QLineEdit* txtRampRateTime;
  SpinButton* vscRampRateTime;
  QGroupBox* fraRegValues;
  QLineEdit* txtDec;
  QLineEdit* txtHex;
  std::array<QLineEdit*, 2> txtBin{};  // 0: bits 7..0 (right), 1: bits 15..8 (left)
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QFrame* shpOKHilight;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  void SetupKeys();
  long long DecValue() const;

  ValueBox& target_;
  bool started_ = false;
  QWidget* editing_ = nullptr;  // the view whose commit is running
  OkCancelRow* buttons_ = nullptr;
};
