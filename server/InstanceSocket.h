#pragma once

#include <asio.hpp>
#include <cstdint>
#include <string>

namespace scpi {

// The server's presence as an owner of a board, seen the way running copies of the program are seen: a Unix socket
// named after its identity ("qd4107-instance-<id>") in the user's run-time folder, which only this user may reach.
// A request to flash a window is heard and ignored (the server has none). The socket goes with the object.
class InstanceSocket {
 public:
  InstanceSocket(asio::io_context& io, uint32_t identity);
  ~InstanceSocket();
  InstanceSocket(const InstanceSocket&) = delete;
  InstanceSocket& operator=(const InstanceSocket&) = delete;

  bool Listening() const { return acceptor_.is_open(); }
  const std::string& Path() const { return path_; }

  // A non-zero identity whose socket nobody answers at (so no running copy uses it).
  static uint32_t ChooseIdentity();

 private:
  void Accept();

  asio::local::stream_protocol::acceptor acceptor_;
  std::string path_;
};

}  // namespace scpi
