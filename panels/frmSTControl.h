#pragma once

#include "widgets/gui/ChipPanel.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SpinButton;
class ValueBox;

// The "Single Tone Control" window: one output frequency (register 3, FTW of 32 bits) and one phase offset
// (register 4 bits 13..0) with the LOAD/READ panel on registers 3, 4, 5. Typed values change RegMapNew only; spin
// clicks are written to the chip at once; a double click opens the word editor of the value. "Frequency Plan..."
// shows where the spurs of the frequency land.
class frmSTControl : public ChipPanel {
  Q_OBJECT
 public:
  explicit frmSTControl(QWidget* parent = nullptr);

  // Reloads both value boxes from RegMapNew and regrays by operating mode.
  void RefreshFormVals() override;
  // Refreshes the Debug window when it is open.
  void UpdateOtherForms() override;
  // Grays the groups by the operating mode (register 0 of RegMapNew).
  void UDOppMode();
  void GrayForm(bool bGray);
  void GrayFrequency(bool bGray);
  void GrayPhase(bool bGray);

  // The commits of the two value boxes (Enter or focus leaving).
  void txtOutFreqST_Commit();
  void txtPhaseOffsetST_Commit();
  // The spins (value +1 up, -1 down).
  void vscFreqSpinST_Change(int value);
  void vscPhaseOSpinST_Change(int value);
  // The double clicks: the modal word editors.
  void txtOutFreqST_DblClick();
  void txtPhaseOffsetST_DblClick();

  QGroupBox* sfFrequency;
  QLineEdit* txtFreqSpinStepST;
  SpinButton* vscFreqSpinST;
  ValueBox* txtOutFreqST;
  QLabel* lblMHzST;
  QGroupBox* sfPhase;
  QLineEdit* txtPhOSpinStepST;
  SpinButton* vscPhaseOSpinST;
  ValueBox* txtPhaseOffsetST;
  QLabel* lblDegST;
  // Opens the Frequency Plan window through the main window.
  QPushButton* cmdFreqPlan;

 private:
  void BuildFrequencyGroup();
  void BuildPhaseGroup();
  void SetupKeys();
};
