#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTimer;

// The "Register Map (Software Buffer) Values" window: every register of a register map with its present value, in
// binary (groups of 8 digits) or hexadecimal (groups of 2), behind its address in hex, silver on black in a
// fixed-pitch font; a register whose two values differ (pending: LOAD would send it) is marked in amber with a "*",
// in both views. "New Values" lists RegMapNew (what the windows have set), "Current Values" RegMapCur (what the
// chip was last given or read). With "Auto Refresh" checked the list is redrawn every 60 ms tick, but only when its
// text has changed, so an open window that shows nothing new costs no drawing.
class frmRegMapVals : public QWidget {
  Q_OBJECT
 public:
  explicit frmRegMapVals(QWidget* parent = nullptr);

  // Builds the list from the chosen map and base and redraws it (when its text changed).
  void RefreshFormVals();
  // The lines drawn, first the empty line and the header.
  const QStringList& Lines() const { return lines_; }
  // True when register `address` holds different values in RegMapNew and RegMapCur (what LOAD would send); such a
  // line is drawn marked, in either map's view.
  bool IsPending(int address) const;
  // Display base: 0 binary, 1 hexadecimal.
  int DisplayBase() const { return base_; }
  // Times the list was repainted (a repaint that only repeats the same text is skipped).
  int Redraws() const { return redraws_; }

  void tmrAutoRefresh_Timer();

  QComboBox* cmbRegMap = nullptr;
  std::array<QRadioButton*, 2> optBase{};
  QCheckBox* chkAutoRefresh = nullptr;
  QPushButton* cmdRefresh = nullptr;
  QTimer* tmrAutoRefresh = nullptr;

 protected:
  bool event(QEvent* e) override;

 private:
  class ListView;
  QStringList BuildLines() const;
  // Per line of Lines(): the register's values differ between the two maps.
  QList<bool> BuildPending() const;

  ListView* view_ = nullptr;
  QStringList lines_;
  QList<bool> pending_;
  int base_ = 0;
  int redraws_ = 0;
};
