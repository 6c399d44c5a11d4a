#pragma once

#include <QDialog>
#include <array>

class QGroupBox;
class QLineEdit;
class QPushButton;
class SpinButton;
class ValueBox;

// The phase word editor ("Edit Phase Offset"): a phase box's value in degrees and its 14-bit word in decimal, hex
// and binary, kept in step. On OK the caller's tag becomes the decimal text (5 digits) and its text the degrees;
// on Cancel the caller's box is not touched.
class frmEditPhaseOffset1 : public QDialog {
  Q_OBJECT
 public:
  // Opens the editor modally on `target` (SysClk is accepted and not used); true after OK.
  static bool ShowEditDialog(ValueBox& target, double SysClk, QWidget* parent = nullptr);

  explicit frmEditPhaseOffset1(ValueBox& target, QWidget* parent = nullptr);
  ~frmEditPhaseOffset1() override;
  void ApplyResult();

  // Rewrites the degree, decimal and hex views (unless being edited) and both binary boxes from word `w`.
  void UpdatePhaseDisplays(long long w);
  void txtSearchPhaseOff_Commit();
  void txtDecVal_Commit();
  void txtHexVal_Commit();
  void txtBinVal_Commit();
  void vscPhaseOffset_Change(int value);

  bool Result = false;
  QLineEdit* txtSearchPhaseOff;
  SpinButton* vscPhaseOffset;
  QGroupBox* fraRegValues;
  QLineEdit* txtDecVal;
  QLineEdit* txtHexVal;
  std::array<QLineEdit*, 2> txtBinVal{};  // 0: bits 7..0, 1: bits 13..8
  QPushButton* OKButton;
  QPushButton* CancelButton;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void BuildControls();
  long long DecBoxValue() const;

  ValueBox& target_;
  bool started_ = false;
  QWidget* editing_ = nullptr;  // the box whose commit is running
};
