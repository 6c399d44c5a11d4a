#include "server/InstanceSocket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include "base/RuntimeFolder.h"

namespace scpi {

namespace {

using asio::local::stream_protocol;

std::string SocketPath(uint32_t id) {
  const std::string dir = UserRuntimeFolder();
  return dir.empty() ? std::string() : dir + "/qd4107-instance-" + std::to_string(id);
}

bool Answers(const std::string& path) {
  asio::io_context io;
  stream_protocol::socket s(io);
  asio::error_code ec;
  s.connect(stream_protocol::endpoint(path), ec);
  return !ec;
}

}  // namespace

uint32_t InstanceSocket::ChooseIdentity() {
  std::random_device source;
  for (;;) {
    const uint32_t id = source();
    if (id != 0 && !Answers(SocketPath(id))) return id;
  }
}

InstanceSocket::InstanceSocket(asio::io_context& io, uint32_t identity) : acceptor_(io), path_(SocketPath(identity)) {
  if (path_.empty() || path_.size() >= sizeof(sockaddr_un::sun_path)) return;
  // A socket file left by an owner that ended abnormally; a live one would have answered.
  if (!Answers(path_)) ::unlink(path_.c_str());
  asio::error_code ec;
  acceptor_.open(stream_protocol(), ec);
  if (!ec) acceptor_.bind(stream_protocol::endpoint(path_), ec);
  if (!ec && ::chmod(path_.c_str(), 0600) != 0) ec = asio::error::access_denied;
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    acceptor_.close(ec);
    return;
  }
  Accept();
}

InstanceSocket::~InstanceSocket() {
  if (!acceptor_.is_open()) return;
  asio::error_code ec;
  acceptor_.close(ec);
  ::unlink(path_.c_str());
}

void InstanceSocket::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, stream_protocol::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    asio::error_code ignored;
    socket.close(ignored);
    Accept();
  });
}

}  // namespace scpi
