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

// Plain Unix sockets rather than Qt's network module: that module (and the libraries it pulls in) would be loaded
// at every start for one six-byte request.

namespace {

constexpr char kRequest[] = "flash\n";
constexpr size_t kRequestLength = sizeof(kRequest) - 1;
constexpr int kBacklog = 8;

std::string SocketPath(uint32_t id) {
  const std::string dir = UserRuntimeFolder();
  return dir.empty() ? std::string() : dir + "/" + InstanceSocketName(id).toStdString();
}

// False when the path does not fit a socket address.
bool AddressOf(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A socket connected to the copy listening at `path`, or -1 when none listens there. Never blocks.
int ConnectTo(const std::string& path) {
  sockaddr_un addr{};
  if (!AddressOf(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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

// A listening socket at `path` that only this user may connect to, or -1.
int ListenAt(const std::string& path) {
  sockaddr_un addr{};
  if (!AddressOf(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const auto bindTo = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0; };
  bool bound = bindTo();
  if (!bound && errno == EADDRINUSE) {
    // A socket file left behind by a copy that ended abnormally; a live copy would have answered.
    const int live = ConnectTo(path);
    if (live >= 0) {
      ::close(live);
    } else {
      ::unlink(path.c_str());
      bound = bindTo();
    }
  }
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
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

QString InstanceSocketName(uint32_t id) { return QString("qd4107-instance-%1").arg(id); }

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
  listenFd_ = ListenAt(path_);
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
