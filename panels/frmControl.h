#pragma once

#include <array>
#include <string>
#include <vector>

#include "regmap/ChipRegs.h"
#include "widgets/gui/ChipPanel.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class SpinButton;

// The "Control Window": the chip as a whole. Clock input circuit, PLL multiplier and dividers (register 1), DAC
// full-scale current (register 2 bits 9..0), power-down, operating-mode and miscellaneous bits, output waveform and
// serial bit order (register 0), with the LOAD/READ panel on registers 1, 0, 2. The external clock and the DAC Rset
// are board properties and act at once; so do the external power-down pin and the DAC spin, which write to the
// board directly.
class frmControl : public ChipPanel {
  Q_OBJECT
 public:
  explicit frmControl(QWidget* parent = nullptr);

  // Reloads every control from RegMapNew and the board.
  void RefreshFormVals() override;
  // Refreshes the open Profile, DRG, Single Tone and Debug windows, in that order.
  void UpdateOtherForms() override;
  // Shows the PLL lock state: the chip's lock bit with a board in serial port mode, else 0.
  void UdPLLLock();
  // Shows the current that register 2's DAC word gives with the board's DAC Rset, in mA.
  void UdDACOutCurrent();
  // Shows the reachable current range for the board's DAC Rset.
  void UdDACCurRange();
  // The state the PLL lock indicator shows (0 or 1).
  int PLLLockState() const { return pllLockState_; }

  // Entry-field handlers: every edit (typing) and the commit (Enter or focus leaving).
  void txtExtClock_Change();
  void txtExtClock_Commit();
  void txtDACOutCurrent_Change();
  void txtDACOutCurrent_Commit();
  void txtDACRsetVal_Change();
  void txtDACRsetVal_Commit();
  void txtDACGainStep_LostFocus();
  // The DAC spin: +1 up, -1 down.
  void vscDACGain_Change(int value);
  // The external power-down pin toggle.
  void chkEXTPD_Click();

  // "External Clock"
  QLineEdit* txtExtClock;
  QComboBox* cmbClockInputMode;
  // "Multiplier Setup"
  QComboBox* cmbMultiVal;
  QCheckBox* chk2xMulti;
  QCheckBox* chkPLLInDiv;
  QCheckBox* chkPLLOutDiv;
  QCheckBox* chkPLLLowRange;
  QCheckBox* chkPLLReset;
  QLabel* imgPLLLockInd;
  // "System Clock"
  QLabel* lblSysClk;
  QCheckBox* chkPLLLockGate;
  // "DAC Full Scale Current Control"
  QLineEdit* txtDACGainStep;
  SpinButton* vscDACGain;
  QLineEdit* txtDACOutCurrent;
  QLabel* lblDACCurRange;
  QLineEdit* txtDACRsetVal;
  // "Operating Mode"
  QCheckBox* chkDirectSwitchModeActive;
  QCheckBox* chkEnProgModulus;
  QCheckBox* chkEnLinSweep;
  // "Misc. Control Bits"
  QCheckBox* chkEnableSincClkOut;
  QCheckBox* chkEnMatchedLatency;
  QCheckBox* chkAutoClearPhaseAcc;
  QCheckBox* chkClearPhaseAcc;
  QCheckBox* chkIntProfileCtrl;
  // "Serial Port"
  QListWidget* lsbLSBFirst;
  // "DDS Output Waveform"
  std::array<QRadioButton*, 2> optWaveSelect{};
  // "Power Down"
  QCheckBox* chkClockInputPD;
  QCheckBox* chkDigitalPD;
  QCheckBox* chkDacPD;
  // "External PD Control"
  QListWidget* lsbExtPD;
  QPushButton* chkEXTPD;
  // Error marks: 0 external clock, 4 DAC Rset, 5 DAC current (the others are not used by this window).
  std::array<QLabel*, 6> lblErr{};

 protected:
  bool RegisterDiffers(int address, const std::string& sNew, const std::string& sCur) const override;
  void AfterRegisterLoaded(int address) override;
  void AfterLoadLoop() override;
  void AfterRead() override;

 private:
  // What a bit control runs after writing its bit.
  enum class After { Nothing, ClockRefresh, OtherForms };
  // One check box on one register bit.
  struct BitBox {
    QCheckBox* box;
    RegField field;
    bool inverted;  // checked = bit 0
    After after;
  };

  void BuildClockGroups(class QGridLayout* grid);
  void BuildDacGroup(class QGridLayout* grid);
  void BuildBitGroups(class QGridLayout* grid);
  QCheckBox* AddBitBox(QWidget* group, const char* name, const char* caption, RegField field, bool inverted,
                       After after);
  QLabel* MakeErrMark(QWidget* parent, int index);
  void ConnectControls();
  void SetupKeys();

  void BitBoxToggled(const BitBox& b);
  void RunAfter(After after);
  void cmbClockInputMode_Click();
  void cmbMultiVal_Click();
  void lsbLSBFirst_Click();
  void lsbExtPD_Click();
  void optWaveSelect_Click(int index);
  // Stores the DAC word `w` (0..1023) as bits 9..0 of register 2 in RegMapNew.
  void StoreDACWord(int w);
  // The DAC word register 2 of RegMapNew holds (bits 9..0).
  int DACWord() const;
  // Applies the error rule of the external clock to the box's text; stores the value when `store` is set.
  void CheckExtClock(bool store);
  void SetRangeLabelRed(bool red);

  std::vector<BitBox> bitBoxes_;
  bool inUdDACOutCurrent_ = false;
  int pllLockState_ = 0;
};
