#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace scpi {

class Instrument;
class Session;

struct ServerOptions {
  std::string address = "127.0.0.1";      // loopback unless told otherwise
  unsigned short port = 5025;             // 0: any free port (LocalEndpoint tells which)
  std::chrono::seconds idleTimeout{300};  // a client that sends nothing this long is closed; 0: never
  size_t maxLine = 64 * 1024;             // longer lines are dropped whole with -363 "Input buffer overrun"
  size_t maxClients = 32;                 // further connections are told so in one line, then closed
};

// The SCPI socket: newline-terminated program messages from any number of clients, carried out one at a time on
// the io_context's one thread in the order they arrive, each client with its own status and error queue. A line
// that breaks off when its client goes is dropped, never carried out. Answers go out as soon as they are made
// (no delay, every read acknowledged at once); an answer the client has not taken when its next message comes is
// dropped with -410, so a client that does not read cannot make the server hold more than one message's answers.
class ScpiServer {
 public:
  // Binds and listens at once; throws std::system_error when the address cannot be taken.
  ScpiServer(asio::io_context& io, Instrument& instrument, const ServerOptions& options);
  ~ScpiServer();

  asio::ip::tcp::endpoint LocalEndpoint() const { return acceptor_.local_endpoint(); }
  // Stops listening and closes every client.
  void Stop();
  size_t Clients() const { return sessions_.size(); }

 private:
  friend class Session;
  void Accept();
  void Forget(Session* s) { sessions_.erase(s); }

  Instrument& instrument_;
  ServerOptions options_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  std::map<Session*, std::weak_ptr<Session>> sessions_;
  std::shared_ptr<size_t> refusing_ = std::make_shared<size_t>(0);  // connections being told "too many clients"
  bool stopped_ = false;
};

}  // namespace scpi
