#include "usb/InstanceSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/RuntimeFolder.h"

namespace {

constexpr int kBacklog = 8;

// False when the path does not fit a socket address.
bool AddressOf(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string InstanceSocketFileName(uint32_t id) { return "qd4107-instance-" + std::to_string(id); }

std::string InstanceSocketPath(uint32_t id) {
  const std::string dir = UserRuntimeFolder();
  return dir.empty() ? std::string() : dir + "/" + InstanceSocketFileName(id);
}

int ConnectToInstance(const std::string& path) {
  sockaddr_un addr{};
  if (!AddressOf(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int ListenAsInstance(const std::string& path) {
  sockaddr_un addr{};
  if (!AddressOf(path, addr)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const auto bindTo = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0; };
  bool bound = bindTo();
  if (!bound && errno == EADDRINUSE) {
    // A socket file left behind by a front end that ended abnormally; a live one would have answered.
    const int live = ConnectToInstance(path);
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

InstanceListener::InstanceListener(uint32_t id) : path_(InstanceSocketPath(id)) {
  if (!path_.empty()) fd_ = ListenAsInstance(path_);
}

InstanceListener::~InstanceListener() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

OwnerLiveness InstanceLiveness(uint32_t id, bool ownersLocal) {
  const std::string path = InstanceSocketPath(id);
  if (path.empty()) return OwnerLiveness::Unknown;
  const int fd = ConnectToInstance(path);
  if (fd >= 0) {
    ::close(fd);
    return OwnerLiveness::Running;
  }
  const int refused = errno;
  // A full backlog: someone listens, just busy.
  if (refused == EAGAIN) return OwnerLiveness::Running;
  struct stat st {};
  const bool present = ::lstat(path.c_str(), &st) == 0;
  // Our own folder holds a socket of that name that nobody listens on: the owner was this user's and has ended.
  if (present && S_ISSOCK(st.st_mode) && refused == ECONNREFUSED) return OwnerLiveness::NotRunning;
  if (!present && ownersLocal) return OwnerLiveness::NotRunning;
  return OwnerLiveness::Unknown;
}
