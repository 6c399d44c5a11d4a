#pragma once

#include <QColor>
#include <array>

#include "widgets/gui/ChipPanel.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class SpinButton;
class TitleFrame;
class ValueBox;

// The "Profile" window: the chip's eight profiles, each a 48-bit register (9 + k for PROFILE k + 1) holding a phase
// offset word in bits 45..32 and a tuning word in bits 31..0 (bits 47..46 are left as they are), with the
// LOAD/READ panel on registers 9..16. Typed values change RegMapNew only; a phase spin writes its register to the
// chip at once, and choosing a profile sets the board's active profile at once. The chip plays the profiles in
// direct switch mode only: outside it the window is grayed (colour only) and the active profile is marked by its
// caption alone.
class frmProfile : public ChipPanel {
  Q_OBJECT
 public:
  static constexpr int kProfiles = 8;

  explicit frmProfile(QWidget* parent = nullptr);

  // Reloads the eight profiles and the selection from RegMapNew and the board, grays the window unless direct
  // switch mode is on and marks the active profile.
  void RefreshFormVals() override;
  // Refreshes the open Debug and DRG windows, in that order.
  void UpdateOtherForms() override;
  // Colours the labels, option buttons and boxes of every profile gray (true) or normal. Only colours change.
  void GrayForm(bool bGray);
  // Moves the "PROFILE n - ACTIVE" marking to the board's active profile; in direct switch mode also colours it.
  void HilightActiveProfile();

  // Handlers, by profile k (0..7).
  void optProfileSel_Click(int k);
  void txtOutFreqST_Commit(int k);
  void txtPhaseOffsetST_Commit(int k);
  void vscPhaseOSpinST_Change(int k, int value);
  void txtOutFreqST_DblClick(int k);
  void txtPhaseOffsetST_DblClick(int k);

  // The colours of the marking: band and border of the active and the other profiles, their caption text, and the
  // hue of the active profile's captions in direct switch mode (drawn in the shade of it that reads on the band and
  // on the window).
  QColor ActiveFrameColour() const;
  QColor InactiveFrameColour() const;
  QColor TitleTextColour() const;
  static QColor ActiveTextColour() { return QColor(255, 128, 0); }

  std::array<TitleFrame*, kProfiles> sfProfile{};
  std::array<QLabel*, kProfiles> lblProfile{};
  std::array<QLabel*, kProfiles> lblOutFreqST{};
  std::array<QLabel*, kProfiles> lblMHzST{};
  std::array<ValueBox*, kProfiles> txtOutFreqST{};
  std::array<QLabel*, kProfiles> lblPhaseOffsetST{};
  std::array<QLabel*, kProfiles> lblDegST{};
  std::array<QLineEdit*, kProfiles> txtPhOSpinStepST{};
  std::array<SpinButton*, kProfiles> vscPhaseOSpinST{};
  std::array<ValueBox*, kProfiles> txtPhaseOffsetST{};
  QGroupBox* sfProfileControl = nullptr;
  std::array<QRadioButton*, kProfiles> optProfileSel{};

 private:
  void BuildProfileGroup(int k);
  void BuildControlGroup();
  void LayOut();
  // Marks profile k as the active one (captions, and in direct switch mode colours) or restores it.
  void MarkProfile(int k, bool active, bool directSwitch);
  void ShowActiveProfileFailure();

  QButtonGroup* profileSel_ = nullptr;
};
