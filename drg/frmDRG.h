#pragma once

#include <QPointer>
#include <array>
#include <optional>
#include <string>

#include "chip/Modulus.h"
#include "chip/RampDirection.h"
#include "chip/modRampParams.h"
#include "drg/frmRampPreview.h"
#include "regmap/ChipRegs.h"
#include "regmap/Decimal.h"
#include "widgets/gui/ChipPanel.h"

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ValueBox;

// The "DRG \ Programable Modulus" window: the digital ramp generator's limits, step sizes, step intervals and control
// bits (registers 6, 7, 8 and register 0 bits 2, 3, 8, 9, 10, 12, 15), the ramp direction through the board's active
// profile, and the programmable modulus group over the same registers, with the LOAD/READ panel on 0, 6, 7, 8.
// Which setup is active follows the operating mode: mode 1 the ramp generator, mode 2 the modulus (the window then
// shrinks to that group); in modes 0 and 3 the ramp groups are shown grayed.
class frmDRG : public ChipPanel {
  Q_OBJECT
 public:
  explicit frmDRG(QWidget* parent = nullptr);
  ~frmDRG() override;

  // Reloads every control from RegMapNew and the board.
  void RefreshFormVals() override;
  // Refreshes the open Debug, Profile and Control windows, in that order.
  void UpdateOtherForms() override;
  // After a system clock change: the frequency and interval texts from their words (words and registers kept), and
  // the modulus output frequency from the board's M and N.
  void UpdateFreqsAndRRs();
  // Grays, shows and hides the groups by the operating mode and sizes the window to what is shown.
  void UpdateOpMode();
  void GrayDRGControls(bool bGray);
  // Every ramp field's word and text from registers 6, 7, 8 (both views).
  void RefreshLSParmDisplays();
  // Shows the phase or the frequency frames by register 0 bit 12.
  void UpdateSweepParams();

  // The box of a ramp field.
  ValueBox* Field(RampField f) const { return fields_[static_cast<size_t>(f)]; }
  // The entry rule of a field (Enter or leaving it) and its double-click editor.
  void FieldCommit(RampField f);
  void FieldDblClick(RampField f);
  void lstLSDest_Click();
  // A direction button: selects the profile of the direction at once.
  void DirectionClick(RampDirection direction);

  // ---- programmable modulus (frmDRGModulus.cpp) ----
  void UpdateFoutPM();
  void FoutUpdatePM();
  void RegsUpdateFoutPM();
  void CalcUdPMRegDisplays(const Decimal& dM, const Decimal& dN);
  void UpdatePMRegValues();
  void UdPMRegValDisplays();
  void FlagPMErrors(const Decimal& dM, const Decimal& dN, std::optional<Decimal> BFTW = std::nullopt,
                    std::optional<Decimal> MODLmt = std::nullopt, std::optional<Decimal> MODStep = std::nullopt);
  void GrayPMControls(bool bGray);
  void cmdReduce_Click();
  void txtMDivVal_Change();
  void txtNDivVal_Change();
  void txtOutputFreqPM_Change();
  void txtMDivVal_Commit();
  void txtNDivVal_Commit();
  void txtOutputFreqPM_Commit();

  // Opens the ramp preview of this window, or brings the open one to the front (restored, active).
  void ShowRampPreview();
  frmRampPreview* RampPreviewWindow() const { return preview_; }

  // "Digital Ramp Generator Setup"
  QGroupBox* sfDRGSetup;
  QListWidget* lstLSDest;
  std::array<QFrame*, 2> fraSweepWord0{};  // 0 frequency, 1 phase
  std::array<QFrame*, 2> fraSweepWord1{};
  ValueBox* txtLSSweepFreq0;
  ValueBox* txtLSRisingDFW0;
  ValueBox* txtLSSweepFreq1;
  ValueBox* txtLSFallingDFW1;
  ValueBox* txtLSSweepPhase0;
  ValueBox* txtLSRisingDPW0;
  ValueBox* txtLSSweepPhase1;
  ValueBox* txtLSFallingDPW1;
  ValueBox* txtLSRisingRR;
  ValueBox* txtLSFallingRR;
  QCheckBox* chkLSNoDwell;
  QCheckBox* chkLSStateTrigActive;
  QPushButton* optSweepUp;
  QPushButton* optSweepDwn;
  QPushButton* optBiDir;
  QPushButton* optStop;
  // "Digital Ramp Generator Options"
  QGroupBox* sfDRGOptions;
  QCheckBox* chkDCOutputActive;
  QCheckBox* chkAutoClrFreqAccum;
  QCheckBox* chkClrFreqAccum;
  QCheckBox* chkLoadSRRonIOUD;
  QFrame* pbxBubbleMsg;
  QLabel* lblBubbleMsg;
  QPushButton* cmdRampPreview;
  // "Programmable Modulus Setup"
  QGroupBox* sfPMSetup;
  QLineEdit* txtOutputFreqPM;
  QLineEdit* txtMDivVal;
  QLineEdit* txtNDivVal;
  QLabel* lblRatioLine;
  QPushButton* cmdReduce;
  QLabel* lblReduceHilight;
  QLineEdit* txtBaseFTW;
  QLineEdit* txtModLimit;
  QLineEdit* txtModStep;

 signals:
  // A ramp word, ramp control bit, the direction or the clock may have changed (the preview recomputes).
  void RampChanged();

 protected:
  bool RegisterDiffers(int address, const std::string& sNew, const std::string& sCur) const override;
  void AfterRead() override;
  // The frame follows the window's size, including a growth the layout settles on after a group is first shown.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BringPreviewToFront();
  void BuildRampGroup();
  void BuildOptionsGroup();
  void BuildModulusGroup();
  void BuildDirectionButtons(class QGridLayout* grid, int row);
  ValueBox* MakeField(RampField f, QWidget* parent, const char* tip);
  void SetupFieldKeys(RampField f);
  void SetupModulusKeys();
  // The three modulus register fields into their boxes (8 hex digits), kept as the words UpdatePMRegValues stores.
  void ShowPMFields(const ModulusFields& f);
  void ConnectOptionBox(QCheckBox* box, RegField field);
  void SetBubbleText();
  void AfterFieldStored(RampField f);
  void SelectDirection(int profile);
  void SizeToContents();
  // Sizes the MDI frame around the window (unless maximised or minimised).
  void FitFrame();

  std::array<ValueBox*, kRampFieldCount> fields_{};
  QButtonGroup* directions_ = nullptr;
  std::vector<QWidget*> drgColoured_;  // what GrayDRGControls recolours
  std::vector<QWidget*> pmColoured_;   // what GrayPMControls recolours
  ModulusFields pmShown_;              // what txtBaseFTW, txtModLimit and txtModStep show
  QPointer<frmRampPreview> preview_;
};
