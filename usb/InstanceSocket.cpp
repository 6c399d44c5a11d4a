#include "usb/InstanceSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>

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

// Whether the process at the other end of `fd` runs as this user.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// A connection to the owner `id`'s socket, or -1 with the liveness that the refusal tells.
int ConnectToOwner(uint32_t id, bool ownersLocal, OwnerLiveness& liveness) {
  const std::string path = InstanceSocketPath(id);
  liveness = OwnerLiveness::Unknown;
  if (path.empty()) return -1;
  const int fd = ConnectToInstance(path);
  if (fd >= 0) {
    liveness = OwnerLiveness::Running;
    return fd;
  }
  const int refused = errno;
  struct stat st {};
  const bool present = ::lstat(path.c_str(), &st) == 0;
  if (refused == EAGAIN) {
    // A full backlog: someone listens, just busy.
    liveness = OwnerLiveness::Running;
  } else if (present && S_ISSOCK(st.st_mode) && refused == ECONNREFUSED) {
    // Our own folder holds a socket of that name that nobody listens on: the owner was this user's and has ended.
    liveness = OwnerLiveness::NotRunning;
  } else if (!present && ownersLocal) {
    liveness = OwnerLiveness::NotRunning;
  }
  return -1;
}

// The first line the other end sends, within the time and length the reader allows; empty when none came in time or
// it holds anything but printable characters. An owner that never writes costs the timeout, no more.
std::string ReadOwnerName(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOwnerNameTimeoutMs);
  std::string line;
  char buffer[kMaxOwnerName + 1];
  while (line.size() <= kMaxOwnerName) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    const ssize_t n = ::recv(fd, buffer, kMaxOwnerName + 1 - line.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
    if (line.find('\n') != std::string::npos) break;
  }
  line = line.substr(0, std::min(line.find('\n'), kMaxOwnerName));
  if (!std::all_of(line.begin(), line.end(), Printable)) return {};
  return line;
}

}  // namespace

std::string OwnerGreeting(const std::string& name) {
  std::string line;
  for (const char c : name)
    if (Printable(c) && line.size() < kMaxOwnerName) line += c;
  return line + "\n";
}

uint32_t UnusedInstanceIdentity() {
  std::random_device source;
  for (;;) {
    const uint32_t id = source();
    if (id == 0) continue;
    const int fd = ConnectToInstance(InstanceSocketPath(id));
    if (fd < 0) return id;
    ::close(fd);
  }
}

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

// A connection that may still send its request.
struct InstanceListener::Pending {
  int fd;
  std::string received;
  std::chrono::steady_clock::time_point deadline;
};

InstanceListener::InstanceListener(uint32_t id, const std::string& name, RequestHandler onRequest)
    : path_(InstanceSocketPath(id)), greeting_(OwnerGreeting(name)), onRequest_(std::move(onRequest)) {
  if (path_.empty()) return;
  fd_ = ListenAsInstance(path_);
  if (fd_ < 0) return;
  if (::pipe2(stop_, O_CLOEXEC) != 0) return;  // listening still tells that the owner runs, only unnamed
  // Signals stay with the front end's own threads, which wait for them (a Ctrl-C ends a run of the tool).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  thread_ = std::thread([this] { Serve(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

InstanceListener::~InstanceListener() {
  if (thread_.joinable()) {
    const char stop = 0;
    while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (const int fd : stop_)
    if (fd >= 0) ::close(fd);
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

void InstanceListener::Serve() {
  using Clock = std::chrono::steady_clock;
  std::vector<Pending> pending;
  for (;;) {
    std::vector<pollfd> p{{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    auto wake = Clock::time_point::max();
    for (const Pending& c : pending) {
      p.push_back({c.fd, POLLIN, 0});
      wake = std::min(wake, c.deadline);
    }
    const int timeout =
        pending.empty()
            ? -1
            : static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          wake - Clock::now() + std::chrono::milliseconds(1))
                                                          .count()));
    if (::poll(p.data(), p.size(), timeout) < 0 && errno != EINTR) break;
    if (p[1].revents != 0) break;
    const auto now = Clock::now();
    for (size_t i = pending.size(); i-- > 0;) {
      bool done = now >= pending[i].deadline;
      if (p[i + 2].revents != 0) done = ReadRequest(pending[i]) || done;
      if (!done) continue;
      ::close(pending[i].fd);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (p[0].revents != 0) AcceptAll(pending);
  }
  for (const Pending& c : pending) ::close(c.fd);
}

void InstanceListener::AcceptAll(std::vector<Pending>& pending) {
  constexpr size_t kMaxPending = 16;
  for (;;) {
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) {
      // Out of descriptors: the connection waits in the backlog; a moment's pause (or the end) instead of a spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        pollfd stop{stop_[0], POLLIN, 0};
        ::poll(&stop, 1, 100);
      }
      return;
    }
    // A line this short always fits an empty socket buffer; a reader that has gone makes no signal.
    (void)!::send(client, greeting_.data(), greeting_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (onRequest_ && pending.size() < kMaxPending && SameUser(client)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kInstanceRequestTimeoutMs);
      pending.push_back({client, {}, deadline});
    } else {
      ::close(client);
    }
  }
}

bool InstanceListener::ReadRequest(Pending& c) {
  char buffer[kMaxInstanceRequest];
  const ssize_t n = ::recv(c.fd, buffer, kMaxInstanceRequest - c.received.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) return true;
  c.received.append(buffer, static_cast<size_t>(n));
  const size_t end = c.received.find('\n');
  if (end != std::string::npos) onRequest_(c.received.substr(0, end));
  return end != std::string::npos || c.received.size() >= kMaxInstanceRequest;
}

OwnerLiveness InstanceLiveness(uint32_t id, bool ownersLocal) {
  OwnerLiveness liveness = OwnerLiveness::Unknown;
  const int fd = ConnectToOwner(id, ownersLocal, liveness);
  if (fd >= 0) ::close(fd);
  return liveness;
}

InstanceOwnerInfo InstanceOwner(uint32_t id, bool ownersLocal) {
  InstanceOwnerInfo info;
  const int fd = ConnectToOwner(id, ownersLocal, info.liveness);
  if (fd < 0) return info;
  info.name = ReadOwnerName(fd);
  ::close(fd);
  return info;
}
