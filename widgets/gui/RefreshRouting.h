#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <map>

class QLabel;

// How the open windows keep each other current after registers, modes or the system clock change: one routing
// object in which each window enters itself by the part of the chip it shows. Windows that are not open (never
// entered, or destroyed since) are skipped.

enum class Pane { Control, SingleTone, Profile, DRG, Debug, RegMapVals };

struct PaneEntry {
  std::function<void()> refresh;       // the window's RefreshFormVals
  std::function<void()> clockChanged;  // what changes with the system clock when that is less than a refresh
  std::function<void()> modeChanged;   // regraying after the operating mode bits changed
  QLabel* sysClkLabel = nullptr;       // where the window shows the system clock
};

class RefreshRouter {
 public:
  // The program's one router.
  static RefreshRouter& Instance();

  // Enters `window` for `pane`, in place of the pane's earlier window; the entry lapses when `window` is destroyed.
  void Enter(QWidget* window, Pane pane, PaneEntry entry);
  // Refreshes the open windows of `panes`, in that order.
  void Refresh(std::initializer_list<Pane> panes);
  // After a clock setting changed: the system clock shown (nine decimals, red above 250 MHz) where a window shows
  // it, the Single Tone and Profile windows refreshed, the DRG window's clock-dependent values.
  void ClockChanged();
  // After register `address` was loaded: the windows that show it, then the register map values window.
  void RegisterLoaded(int address);
  // After the operating mode bits changed: the windows of `panes` regray.
  void ModeChanged(std::initializer_list<Pane> panes);

 private:
  struct Route {
    QPointer<QWidget> window;
    PaneEntry entry;
  };
  // The open window's entry, or nullptr.
  const PaneEntry* Open(Pane pane) const;
  std::map<Pane, Route> routes_;
};

inline RefreshRouter& Routing() { return RefreshRouter::Instance(); }

// The router's clock and register routes under their program names.
void RefreshClockDependents();
void RefreshFormsForReg(int index);
// Refreshes every loaded window in load order (base/gui/FormRegistry.h); a window without refresh, or whose refresh
// throws, is skipped.
void RefreshAllForms();
