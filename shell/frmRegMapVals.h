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
// fixed-pitch font. "New Values" lists RegMapNew (what the windows have set), "Current Values" RegMapCur (what the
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

  ListView* view_ = nullptr;
  QStringList lines_;
  int base_ = 0;
  int redraws_ = 0;
};
