#include "usb/frmUSBSelect.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "usb/BoardClaim.h"
#include "usb/clsEZUSB.h"
#include "usb/gui/InstanceIdentity.h"

namespace {

enum Column { kDevice = 0, kFirmware = 1, kHostID = 2 };

}  // namespace

frmUSBSelect::frmUSBSelect(QWidget* parent) : QDialog(parent) {
  setObjectName("frmUSBSelect");
  setWindowTitle("Select USB Device");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  auto* imgIcon = new QLabel(this);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
  auto* lblMessage = new QLabel("Select the evaluation board to use.", this);
  lblMessage->setObjectName("lblMessage");

  lvuUSBDevices_ = new QTreeWidget(this);
  lvuUSBDevices_->setObjectName("lvuUSBDevices");
  lvuUSBDevices_->setRootIsDecorated(false);
  lvuUSBDevices_->setHeaderLabels({"Device", "Firmware Rev.", " HostID "});
  lvuUSBDevices_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every column but the first is as wide as its header plus a margin; the first takes the rest.
  QHeaderView* header = lvuUSBDevices_->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(kDevice, QHeaderView::Stretch);
  for (int c : {kFirmware, kHostID}) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    header->resizeSection(c, header->fontMetrics().horizontalAdvance(lvuUSBDevices_->headerItem()->text(c)) + 40);
  }

  cmdRefresh_ = new QPushButton("Refresh List", this);
  cmdRefresh_->setObjectName("cmdRefresh");
  cmdOK_ = new QPushButton("&Ok", this);
  cmdOK_->setObjectName("cmdOK");
  cmdOK_->setDefault(true);
  cmdOK_->setEnabled(false);
  cmdCancel_ = new QPushButton("&Cancel", this);
  cmdCancel_->setObjectName("cmdCancel");

  auto* top = new QHBoxLayout;
  top->addWidget(imgIcon);
  top->addWidget(lblMessage, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdRefresh_);
  buttons->addStretch();
  buttons->addWidget(cmdOK_);
  buttons->addWidget(cmdCancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lvuUSBDevices_);
  layout->addLayout(buttons);
  setFixedSize(420, 260);

  connect(lvuUSBDevices_, &QTreeWidget::itemClicked, this, &frmUSBSelect::OnRowClicked);
  connect(cmdRefresh_, &QPushButton::clicked, this, &frmUSBSelect::OnRefresh);
  connect(cmdOK_, &QPushButton::clicked, this, &frmUSBSelect::OnOK);
  connect(cmdCancel_, &QPushButton::clicked, this, &frmUSBSelect::OnCancel);
  RegisterForm(this, "frmUSBSelect");
  RefreshDeviceList();
}

std::string frmUSBSelect::ShowDialog(const std::string&, const std::string&) {
  frmUSBSelect dialog(FindForm("mdiMain"));
  // Closing the window or Escape counts as Cancel: only OK selects.
  if (dialog.exec() != QDialog::Accepted || !G().gEZUSB) return {};
  return G().gEZUSB->DriverName();
}

void frmUSBSelect::RefreshDeviceList() {
  lvuUSBDevices_->clear();
  clsEZUSB* usb = G().gEZUSB;
  if (!usb) return;
  for (int i = 0; i < usb->DeviceCount(); ++i) {
    std::string name;
    usb->GetDriverName(i, name);
    const std::string version = usb->GetFirmWareVersion(i);
    auto* row = new QTreeWidgetItem(lvuUSBDevices_);
    row->setData(kDevice, Qt::UserRole, i);
    row->setText(kDevice, QString::fromStdString(usb->ShownName(name)));
    row->setText(kFirmware, QString::fromStdString(version));
    const BoardOwner owner = ReadBoardOwner(*usb, i, version, InstanceID());
    row->setText(kHostID, QString::fromStdString(OwnerText(owner)));
    // The owner a click asks to flash, kept apart from the text, which may carry its name.
    if (owner.id != 0 && owner.text == std::to_string(owner.id))
      row->setData(kHostID, Qt::UserRole, QVariant::fromValue(owner.id));
    if (!name.empty() && name == usb->DriverName()) {
      lvuUSBDevices_->setCurrentItem(row);
      cmdOK_->setEnabled(true);
    }
  }
}

void frmUSBSelect::OnRowClicked(QTreeWidgetItem* item) {
  if (!item) return;
  cmdOK_->setEnabled(true);
  const QVariant owner = item->data(kHostID, Qt::UserRole);
  if (owner.isValid()) RequestFlash(owner.value<uint32_t>());
}

void frmUSBSelect::OnRefresh() {
  cmdOK_->setEnabled(false);
  if (G().gEZUSB) G().gEZUSB->GetDevices();
  RefreshDeviceList();
}

void frmUSBSelect::OnOK() {
  QTreeWidgetItem* row = lvuUSBDevices_->currentItem();
  const int index = row ? row->data(kDevice, Qt::UserRole).toInt() : -1;
  if (G().gEZUSB && index >= 0 && G().gEZUSB->SelectDevice(index, InstanceID()) == 1) {
    accept();
    return;
  }
  notifier().MsgBox(
      "Error: Selecting device\r\n\r\nTry the clicking the Refresh button and reselecting\r\nthe evaluation board.");
}

void frmUSBSelect::OnCancel() { reject(); }

void frmUSBSelect::reject() {
  cancelled_ = true;
  QDialog::reject();
}
