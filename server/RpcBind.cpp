#include "server/RpcBind.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace scpi {

namespace {

constexpr rpcprog_t kCoreProgram = 0x0607AF;
constexpr rpcvers_t kCoreVersion = 1;
constexpr int kConnectMillis = 1000;
constexpr const char* kRpcbindSocket = "/run/rpcbind.sock";

// Whether something accepts a TCP or local connection at `sa`, within a second.
bool Accepts(const sockaddr* sa, socklen_t length) {
  const int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, sa, length) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    ok = poll(&p, 1, kConnectMillis) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return ok;
}

// Asked first, so that a machine without rpcbind costs no RPC time-outs: the library's own calls retry for long.
bool RpcbindAnswers() {
  sockaddr_un local{};
  local.sun_family = AF_UNIX;
  std::strncpy(local.sun_path, kRpcbindSocket, sizeof local.sun_path - 1);
  if (Accepts(reinterpret_cast<sockaddr*>(&local), sizeof local)) return true;
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_port = htons(111);
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Accepts(reinterpret_cast<sockaddr*>(&loopback), sizeof loopback);
}

// The socket address of `address`:`port`; false when `address` is no IP address.
bool SocketAddress(const std::string& address, uint16_t port, sockaddr_storage& out, socklen_t& length) {
  out = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
    return true;
  }
  if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    return true;
  }
  return false;
}

// The registrations an address needs: its own family's, and IPv4's too for the IPv6 any-address, which takes IPv4
// connections as well.
std::vector<std::pair<std::string, std::string>> Registrations(const std::string& address) {
  if (address.find(':') == std::string::npos) return {{"tcp", address}};
  if (address == "::") return {{"tcp6", address}, {"tcp", "0.0.0.0"}};
  return {{"tcp6", address}};
}

// Whether the server rpcbind names for the core channel under `nconf` still accepts connections.
bool RegisteredServerAnswers(netconfig* nconf) {
  sockaddr_storage where{};
  netbuf nb{sizeof where, 0, &where};
  if (!rpcb_getaddr(kCoreProgram, kCoreVersion, nconf, &nb, "localhost")) return false;
  // A server registered for any address answers on loopback.
  if (where.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
    if (v4->sin_addr.s_addr == htonl(INADDR_ANY)) v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (where.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
    if (IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr)) v6->sin6_addr = in6addr_loopback;
  }
  return Accepts(reinterpret_cast<sockaddr*>(&where), nb.len);
}

RpcBindResult Register(const std::string& netid, const std::string& address, uint16_t port) {
  sockaddr_storage sa{};
  socklen_t length = 0;
  if (!SocketAddress(address, port, sa, length)) return {false, "\"" + address + "\" is not an IP address"};
  netconfig* nconf = getnetconfigent(netid.c_str());
  if (!nconf) return {false, "the RPC library knows no transport " + netid + " (/etc/netconfig)"};
  netbuf nb{length, length, &sa};
  RpcBindResult result;
  if (rpcb_set(kCoreProgram, kCoreVersion, nconf, &nb)) {
    result.registered = true;
  } else if (RegisteredServerAnswers(nconf)) {
    result.note = "rpcbind already names another VXI-11 server on this machine";
  } else if (rpcb_unset(kCoreProgram, kCoreVersion, nconf) && rpcb_set(kCoreProgram, kCoreVersion, nconf, &nb)) {
    result.registered = true;  // in place of a server that is gone
  } else {
    result.note = "rpcbind refused the registration";
  }
  freenetconfigent(nconf);
  return result;
}

}  // namespace

RpcBindResult RegisterVxi11Core(const std::string& address, uint16_t port) {
  if (!RpcbindAnswers()) return {false, "no rpcbind answers on this machine"};
  std::vector<std::string> done;
  for (const auto& [netid, at] : Registrations(address)) {
    const RpcBindResult one = Register(netid, at, port);
    if (!one.registered) {
      // Half a registration would send some clients to a server that says it is not there.
      for (const std::string& id : done) {
        if (netconfig* nconf = getnetconfigent(id.c_str())) {
          rpcb_unset(kCoreProgram, kCoreVersion, nconf);
          freenetconfigent(nconf);
        }
      }
      return one;
    }
    done.push_back(netid);
  }
  return {true, {}};
}

void UnregisterVxi11Core(const std::string& address) {
  for (const auto& registration : Registrations(address)) {
    netconfig* nconf = getnetconfigent(registration.first.c_str());
    if (!nconf) continue;
    rpcb_unset(kCoreProgram, kCoreVersion, nconf);
    freenetconfigent(nconf);
  }
}

}  // namespace scpi
