#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "server/Vxi11Device.h"

namespace scpi {

class Instrument;
class Vxi11Connection;

struct Vxi11Options {
  std::string address = "127.0.0.1";      // loopback unless told otherwise, as the raw socket
  unsigned short corePort = 0;            // 0: any free port (clients find it through rpcbind)
  unsigned short abortPort = 0;           // 0: any free port (create_link tells it)
  std::chrono::seconds idleTimeout{300};  // a connection that sends nothing this long is closed; 0: never
  size_t maxClients = 32;                 // connections per channel; further ones are closed at once
};

// The VXI-11 core and abort channels (ONC RPC on TCP), so that VISA opens the board as TCPIP::<host>::INSTR. Calls
// are carried out on the io_context's thread, between the raw socket's commands, through the same
// Instrument::Execute; each link has its own status and error queue. A connection's calls are answered in order,
// one at a time; a call that waits (a read with nothing to read, another link's lock) holds only its own connection,
// and its link's abort channel ends it.
class Vxi11Server {
 public:
  // Binds and listens on both channels at once; throws std::system_error when a port cannot be taken.
  Vxi11Server(asio::io_context& io, Instrument& instrument, const Vxi11Options& options);
  ~Vxi11Server();

  unsigned short CorePort() const { return corePort_; }
  unsigned short AbortPort() const { return abortPort_; }
  size_t Links() const { return device_.Links(); }
  // Stops listening and closes every connection (their links go with them).
  void Stop();

 private:
  friend class Vxi11Connection;
  void Accept(asio::ip::tcp::acceptor& acceptor, Vxi11Channel channel);
  void Forget(Vxi11Connection* c) { connections_.erase(c); }
  // Lets waiting calls look again once the current handler is done.
  void WakeLater();

  asio::io_context& io_;
  Vxi11Options options_;
  asio::ip::tcp::acceptor core_;
  asio::ip::tcp::acceptor abort_;
  unsigned short corePort_ = 0;
  unsigned short abortPort_ = 0;
  Vxi11Device device_;
  std::map<Vxi11Connection*, std::weak_ptr<Vxi11Connection>> connections_;
  uint64_t nextConnection_ = 1;
  bool wakePosted_ = false;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace scpi
