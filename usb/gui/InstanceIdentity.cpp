#include "usb/gui/InstanceIdentity.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <cstring>

#include "base/RuntimeFolder.h"
#include "usb/InstanceSocket.h"

// Plain Unix sockets rather than Qt's network module: that module (and the libraries it pulls in) would be loaded
// at every start for one six-byte request.

namespace {

constexpr char kRequest[] = "flash\n";
constexpr size_t kRequestLength = sizeof(kRequest) - 1;

std::string SocketPath(uint32_t id) { return InstanceSocketPath(id); }
int ConnectTo(const std::string& path) { return ConnectToInstance(path); }

// An identity whose socket answers nobody: a live copy would answer, a stale socket file is taken over.
uint32_t ChooseIdentity() {
  for (;;) {
    const uint32_t id = QRandomGenerator::system()->generate();
    if (id == 0) continue;
    const int fd = ConnectTo(SocketPath(id));
    if (fd < 0) return id;
    ::close(fd);
  }
}

// Whether the process at the other end of `fd` runs as this user.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

}  // namespace

uint32_t InstanceID() {
  static const uint32_t id = ChooseIdentity();
  return id;
}

QString InstanceSocketName(uint32_t id) { return QString::fromStdString(InstanceSocketFileName(id)); }

bool RequestFlash(uint32_t id) {
  if (id == 0) return false;
  const int fd = ConnectTo(SocketPath(id));
  if (fd < 0) return false;
  // Six bytes always fit an empty socket buffer: the send completes at once or fails.
  const bool sent = ::send(fd, kRequest, kRequestLength, MSG_NOSIGNAL) == static_cast<ssize_t>(kRequestLength);
  ::close(fd);
  return sent;
}

InstanceServer::InstanceServer(QWidget* window, QObject* parent)
    : QObject(parent), window_(window), path_(SocketPath(InstanceID())) {
  listenFd_ = ListenAsInstance(path_);
  if (listenFd_ < 0) return;
  listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
  connect(listenNotifier_, &QSocketNotifier::activated, this, &InstanceServer::OnConnection);
}

InstanceServer::~InstanceServer() {
  while (!clients_.empty()) DropClient(clients_.begin()->first);
  if (listenFd_ < 0) return;
  delete listenNotifier_;
  ::close(listenFd_);
  ::unlink(path_.c_str());
}

void InstanceServer::OnConnection() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!SameUser(fd)) {
      ::close(fd);
      continue;
    }
    Client& client = clients_[fd];
    client.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(client.notifier, &QSocketNotifier::activated, this, [this, fd] { OnClientData(fd); });
    OnClientData(fd);  // the request usually comes with the connection
  }
}

void InstanceServer::OnClientData(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  std::string& received = it->second.received;
  char buffer[kRequestLength];
  const ssize_t n = ::recv(fd, buffer, kRequestLength - received.size(), 0);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) received.append(buffer, static_cast<size_t>(n));
  if (n > 0 && received.size() < kRequestLength) return;
  // The one request there is; anything else, or an end before it, ends the connection.
  const bool request = received == std::string(kRequest, kRequestLength);
  DropClient(fd);
  if (!request) return;
  if (window_) QApplication::alert(window_, 0);
  emit FlashRequested();
}

void InstanceServer::DropClient(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  // Called from the notifier's own signal: it goes once that has returned, and hears nothing more meanwhile.
  it->second.notifier->setEnabled(false);
  it->second.notifier->deleteLater();
  clients_.erase(it);
  ::close(fd);
}
