#pragma once

#include <QWidget>
#include <initializer_list>
#include <string>
#include <vector>

#include "regmap/ChipRegs.h"

class QLabel;
class QPushButton;
class QTimer;

// Base of the chip windows (Control, Single Tone, Profile, DRG): the LOAD/READ panel.
//
// A window derives from ChipPanel, fills RegList (the ordered registers it loads, reads and compares) in its
// constructor, puts MakeLoadReadButtons() into its layout and implements RefreshFormVals(). The base then provides:
//  - cmdLoad "LOAD", cmdRead "READ", and lblLoadFlash, an orange (255, 128, 0) label a little larger than LOAD lying
//    behind it, so that when shown it frames the button;
//  - tmrLoadFlash, 300 ms, running while the window exists: while HasPendingEdits() the frame's visibility toggles
//    every tick (300 ms on, 300 ms off), otherwise it is hidden;
//  - LOAD (LoadClick): each register of RegList in order goes to the chip with SerialLoad (both maps take it on
//    success) or, with no board connected, is copied from RegMapNew into RegMapCur (LoadRegs, chip/ChipOps.h).
//    AfterRegisterLoaded(address) runs after each register. After the loop: no board -> the "SystemQuestion" sound;
//    the board's AutoIOUpdate set -> one I/O update pulse; AfterLoadLoop(); UpdateOtherForms().
//  - READ (ReadClick): each register of RegList in order is read with SerialRead (both maps take it) or, with no
//    board, copied from RegMapCur into RegMapNew (the edits are discarded). No board -> "SystemQuestion". Then
//    AfterRead(), by default RefreshFormVals().
//  A failed transfer leaves both maps as they were (LOAD keeps blinking); no message is shown.
//  - Refreshing: set by the window while RefreshFormVals runs (use RefreshGuard); control handlers return at once
//    while it is set.
//
// Per-window compare rule: override RegisterDiffers(); BitsDiffer() and FieldsDiffer() compare selected bits only.
class ChipPanel : public QWidget {
  Q_OBJECT
 public:
  explicit ChipPanel(QWidget* parent = nullptr);
  ~ChipPanel() override;

  // Reloads every control from RegMapNew and the board.
  virtual void RefreshFormVals() = 0;
  // Refreshes the other open windows that show what this window has just loaded. Default: nothing.
  virtual void UpdateOtherForms() {}

  // The LOAD and READ buttons.
  void LoadClick();
  void ReadClick();
  // One flash-timer tick.
  void tmrLoadFlash_Timer();
  // True when, for some register of RegList, the compared bits differ between RegMapNew and RegMapCur.
  bool HasPendingEdits() const;

  std::vector<int> RegList;
  bool Refreshing = false;

  QPushButton* cmdLoad = nullptr;
  QPushButton* cmdRead = nullptr;
  QLabel* lblLoadFlash = nullptr;
  QTimer* tmrLoadFlash = nullptr;

  // Sets Refreshing for its lifetime.
  class RefreshGuard {
   public:
    explicit RefreshGuard(ChipPanel& p) : p_(p), was_(p.Refreshing) { p_.Refreshing = true; }
    ~RefreshGuard() { p_.Refreshing = was_; }

   private:
    ChipPanel& p_;
    bool was_;
  };

 protected:
  // True when register `address` counts as edited. Default: the whole value texts differ.
  virtual bool RegisterDiffers(int address, const std::string& sNew, const std::string& sCur) const;
  // Hooks of LOAD and READ (see above).
  virtual void AfterRegisterLoaded(int /*address*/) {}
  virtual void AfterLoadLoop() {}
  virtual void AfterRead() { RefreshFormVals(); }

  // Builds the LOAD/READ group (LOAD with its flash frame, then READ) for the window's layout.
  QWidget* MakeLoadReadButtons();
  // After a commit: moves the focus to LOAD when LOAD is enabled and the commit came from Enter (FocusAfterEnter); a
  // commit on focus-out leaves the focus where the user put it.
  void FocusLoadIfEnabled();
  // After a word editor opened from one of the window's boxes has closed, by OK or Cancel: the focus moves to LOAD
  // when LOAD is enabled, as after Enter, so that the next key is not typed into the box the editor came from.
  void FocusLoadAfterEditor();

  // Bit n of both texts compared for each n in `bits` (bit 0 is the last character).
  static bool BitsDiffer(const std::string& a, const std::string& b, std::initializer_list<int> bits);
  // BitsDiffer over every bit of each field.
  static bool FieldsDiffer(const std::string& a, const std::string& b, std::initializer_list<RegField> fields);
};
