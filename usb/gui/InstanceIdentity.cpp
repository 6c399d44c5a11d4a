#include "usb/gui/InstanceIdentity.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include "usb/InstanceSocket.h"

// Plain Unix sockets rather than Qt's network module: that module (and the libraries it pulls in) would be loaded
// at every start for one six-byte request.

namespace {

constexpr char kRequest[] = "flash\n";
constexpr size_t kRequestLength = sizeof(kRequest) - 1;

}  // namespace

uint32_t InstanceID() {
  static const uint32_t id = UnusedInstanceIdentity();
  return id;
}

QString InstanceSocketName(uint32_t id) { return QString::fromStdString(InstanceSocketFileName(id)); }

bool RequestFlash(uint32_t id) {
  if (id == 0) return false;
  const int fd = ConnectToInstance(InstanceSocketPath(id));
  if (fd < 0) return false;
  // Six bytes always fit an empty socket buffer: the send completes at once or fails.
  const bool sent = ::send(fd, kRequest, kRequestLength, MSG_NOSIGNAL) == static_cast<ssize_t>(kRequestLength);
  ::close(fd);
  return sent;
}

InstanceServer::InstanceServer(QWidget* window, const std::string& name, QObject* parent)
    : QObject(parent), window_(window) {
  listener_ = std::make_unique<InstanceListener>(InstanceID(), name, [this](const std::string& request) {
    // The one request there is; anything else is dropped unanswered.
    if (request == std::string(kRequest, kRequestLength - 1))
      QMetaObject::invokeMethod(this, &InstanceServer::Flash, Qt::QueuedConnection);
  });
}

// The listener's thread ends here, before the object its requests are queued to.
InstanceServer::~InstanceServer() { listener_.reset(); }

void InstanceServer::Flash() {
  if (window_) QApplication::alert(window_, 0);
  emit FlashRequested();
}
