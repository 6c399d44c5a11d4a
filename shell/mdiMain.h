#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolButton;
class CommandRecorder;
class StatusProgressBar;
class clsEZUSB;
class cQD4107EvalBd;

// The program's main window: an MDI frame that owns the board object, with the menus, the toolbar, the status bar
// (USB connection indicator and the shared progress bar) and the 300 ms USB connection check.
//
// For the child windows:
//  - mdiMain::Instance() is the main window (nullptr before start-up creates it and after it is gone).
//  - AddChildWindow(form) puts a window into the MDI area (the sub-window deletes itself, and the form, on close,
//    which unloads the form from the registry). ShowChildForm(name) is what a View item does: it creates the window
//    through its registered creator when it is not loaded (shell/gui/FormFactory.h), then shows it in normal state,
//    brings it to the front and checks the View item.
//  - The I/O update mode is the board's AutoIOUpdate (G().gEvalBd->AutoIOUpdate()): a window's LOAD ends with one
//    I/O update pulse while it is true. SetIOUpdateMode changes it with the toolbar picture; SetIOUDImage only
//    changes the picture (the setup file loader sets the mode itself).
//
// Menu items and toolbar buttons are QActions found by objectName: mnuLoadSetup, mnuSaveSetup, mnuOptions, mnuExit,
// mnuSelectEvalBoard, mnuControl, mnuSTControl, mnuProfile, mnuDRG, mnuDebug, mnuRegMapVals, mnuFreqPlan,
// mnuCommandLog, mnuAbout; toolbar actions "tbr" + key (tbrLoad, tbrSave, tbrControl, tbrSTControl, tbrProfiles,
// tbrDRG, tbrIOUD, tbrReset, tbrCommandLog, tbrHelp) and the drop-down entries tbrAIOUD and tbrManIOUD. View items and
// their buttons open the window registered under frmControl, frmSTControl, frmProfile, frmDRG, frmDebug, frmRegMapVals,
// frmFreqPlan and frmCommandLog.
class mdiMain : public QMainWindow {
  Q_OBJECT
 public:
  // Creates the board object over `usb`, which reads the definition file at `defFilePath` into both maps.
  mdiMain(clsEZUSB& usb, const std::string& defFilePath);
  ~mdiMain() override;

  static mdiMain* Instance();

  // The board object; nullptr once released at exit.
  cQD4107EvalBd* EvalBd() const { return evalBd_.get(); }
  // Destroys the board object (the exit sequence does it after saving its clock).
  void ReleaseEvalBd();

  // The command log (the Command Log window shows it; WindowRecorder() is this one): what the windows send to the
  // board, recorded once StartRecording has attached it, which start-up does when the board is up, so that its own
  // resets and line set-up are no operation of the user's.
  CommandRecorder& Recorder() { return *recorder_; }
  void StartRecording();

  QMdiArea* MdiArea() const { return mdiArea_; }
  QMdiSubWindow* AddChildWindow(QWidget* form);
  // The sub-window that holds `form`, or nullptr.
  static QMdiSubWindow* SubWindowOf(QWidget* form);
  // Opens the named child window as its View item does. Returns it, or nullptr when no creator is registered. A
  // window opened anew is placed inside the visible part of the MDI area (PlaceInside).
  QWidget* ShowChildForm(const std::string& name);
  // Moves `sub` to `wanted` (MDI viewport coordinates), shifted just as far as needed to lie inside the visible part
  // of the area; a window larger than the area goes to its top-left corner and the area's scroll bars reach the
  // rest.
  void PlaceInside(QMdiSubWindow* sub, QPoint wanted);

  // Enables the View items and toolbar buttons whose window has a creator (run again after registering one late).
  void UpdateViewActions();

  void SetIOUpdateMode(bool automatic);
  void SetIOUDImage(bool automatic);
  bool IOUDImageIsAuto() const { return ioudAuto_; }

  // One tick of the USB check timer, and the indicator update it calls on a change of state. Without a board the
  // label reads "Not Connected!", or, when a board is there that this user may not open, says so with the fix (the
  // udev rule and its reload) and carries the whole start-up log line as its tooltip.
  void tmrUSBCheck_Timer();
  void UpdateUSBStat();
  // Reads the board's owner (each tick of the USB check): a board whose host ID is no longer the one it carried when
  // this copy took it up was taken by another instance. This copy then lets go of it without writing to it
  // (G().gBoardTakenBy), and the status line ("Taken by instance N") and the start-up log say so.
  void CheckBoardOwner();
  // The connection label's present colours.
  QColor StatusTextColour() const;
  QColor StatusBackColour() const;

  // The menu and toolbar commands.
  void LoadSetupClick();
  void SaveSetupClick();
  void OptionsClick();
  void SelectEvalBoardClick();
  // After the selection dialog has switched the board: the new board is brought up and read (AdoptSelectedBoard,
  // pending edits kept), the status bar names it and every window shows its maps. The USB check does the same for a
  // selected board that only now becomes reachable.
  void BoardSelected();
  // Start-up has claimed a board and brings it up itself: the status bar names it at once, and the USB check takes
  // it as the board in use.
  void NoteBoardInUse();
  void AboutClick();
  void ToolbarClick(const std::string& key);

  // File > Exit and the window's close request run the program's exit sequence, which start-up installs here
  // (it must return at once when the sequence is already running). Without one they only close the window.
  void SetExitHandler(std::function<void()> handler) { exitHandler_ = std::move(handler); }
  void RequestExit();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void BuildStatusBar();
  QAction* Action(const char* objectName, const QString& text);
  void OnAfterReset();
  // The part of the MDI viewport in which `sub` can be seen, less the room of the scroll bars that the windows
  // will make the area show.
  QRect VisibleAreaWith(const QMdiSubWindow* sub) const;
  // Brings up the selected (reachable) board with AdoptSelectedBoard and refreshes every window.
  void TakeOverBoard();
  // Whether the board in use keeps host IDs, so that CheckBoardOwner can read them.
  void NoteOwnerReadable();
  void OnFormLoaded(const std::string& name, bool loaded);
  void SetStatusColours(const QColor& text, const QColor& back);
  void SetStatusTips(const QString& tip);
  // Why no board is connected, on the connection label: "Not Connected!", or the missing permission and its fix.
  void ShowWhyNotConnected();
  // The one line that names a board this user may not open and the fix; empty when there is none.
  std::string AccessProblem() const;

  std::unique_ptr<cQD4107EvalBd> evalBd_;
  std::unique_ptr<CommandRecorder> recorder_;
  QMdiArea* mdiArea_ = nullptr;
  QTimer* tmrUSBCheck_ = nullptr;
  QLabel* imgUSB_ = nullptr;
  QLabel* imgAttention_ = nullptr;
  QLabel* lblUSBStatus_ = nullptr;
  StatusProgressBar* progress_ = nullptr;
  QToolButton* ioudButton_ = nullptr;
  QAction* ioudAction_ = nullptr;
  std::map<std::string, QAction*> viewActions_;  // window name -> View item
  bool ioudAuto_ = true;
  bool usbConnectedLast_ = false;  // gUSBConnectedLast: the state seen at the previous tick
  std::string boardInUse_;         // device name of the board last brought up for this copy
  std::string accessProblem_;      // the missing permission the label names (empty: none)
  bool ownerReadable_ = false;     // the board in use keeps host IDs (firmware 0.3 or later)
  uint32_t ownIdentity_ = 0;       // the host ID the board in use carried when this copy took it up
  int formListener_ = 0;
  std::function<void()> exitHandler_;
};
