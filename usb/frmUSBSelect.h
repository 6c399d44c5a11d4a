#pragma once

#include <QDialog>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The board selection dialog "Select USB Device": one row per board of the last enumeration with its device name,
// firmware revision and owner ("Unused", "Using" for this copy, the owning copy's identity in decimal, "ENA" when
// the owner cannot be read, "NA" for firmware older than 0.3). Clicking a row owned by another copy makes that
// copy's window ask for attention. OK claims the highlighted board for this copy (G().gEZUSB->SelectDevice).
class frmUSBSelect : public QDialog {
  Q_OBJECT
 public:
  explicit frmUSBSelect(QWidget* parent = nullptr);

  // Shows the dialog modally over the main window. Returns "" when cancelled, else the selected device name
  // (G().gEZUSB->DriverName()). The title and message of the callers are not shown: the dialog keeps its own.
  static std::string ShowDialog(const std::string& sTitle, const std::string& sMsg);

  // Rebuilds the rows from the last enumeration (no new enumeration).
  void RefreshDeviceList();
  bool Cancelled() const { return cancelled_; }
  void reject() override;

 private:
  void OnRowClicked(QTreeWidgetItem* item);
  void OnRefresh();
  void OnOK();
  void OnCancel();

  QTreeWidget* lvuUSBDevices_;
  QPushButton* cmdRefresh_;
  QPushButton* cmdOK_;
  QPushButton* cmdCancel_;
  bool cancelled_ = false;
};
