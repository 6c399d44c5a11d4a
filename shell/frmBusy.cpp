#include "shell/frmBusy.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "base/gui/Colours.h"
#include "base/gui/FormRegistry.h"

namespace {
QPointer<frmBusy>& Current() {
  static QPointer<frmBusy> busy;
  return busy;
}
}  // namespace

frmBusy::frmBusy(QWidget* owner, const std::string& message)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("frmBusy");
  setWindowTitle("Please Wait...");
  setAttribute(Qt::WA_DeleteOnClose);
  lblMessage_ = new QLabel(QString::fromStdString(message), this);
  lblMessage_->setObjectName("lblMessage");
  lblMessage_->setAlignment(Qt::AlignCenter);
  QFont f = lblMessage_->font();
  f.setPointSize(20);
  f.setBold(true);
  lblMessage_->setFont(f);
  SetTextTone(lblMessage_, QColor(0xd0, 0, 0));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(30, 20, 30, 20);
  layout->addWidget(lblMessage_);
  setFixedSize(340, 110);
  RegisterForm(this, "frmBusy");
}

std::string frmBusy::Message() const { return lblMessage_->text().toStdString(); }

void frmBusy::SetMessage(const std::string& message) { lblMessage_->setText(QString::fromStdString(message)); }

void frmBusy::CloseNow() {
  closing_ = true;
  hide();
  close();
}

void frmBusy::closeEvent(QCloseEvent* event) {
  // The window has no close box; only the routine that opened it closes it.
  if (closing_)
    event->accept();
  else
    event->ignore();
}

void ShowBusyWindow(const std::string& message) {
  if (frmBusy* busy = Current()) {
    busy->SetMessage(message);
  } else {
    QWidget* owner = FindForm("mdiMain");
    busy = new frmBusy(owner, message);
    Current() = busy;
    const QRect area = owner ? owner->geometry() : QApplication::primaryScreen()->availableGeometry();
    busy->move(area.center() - busy->rect().center());
    busy->show();
  }
  Current()->repaint();
  QApplication::processEvents();
}

void CloseBusyWindow() {
  frmBusy* busy = Current();
  if (!busy) return;
  busy->CloseNow();
  Current() = nullptr;
}

frmBusy* BusyWindow() { return Current().data(); }
