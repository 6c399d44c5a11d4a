#pragma once

#include <asio.hpp>
#include <memory>
#include <string>

#include "server/LxiIdentity.h"

namespace scpi {

class Instrument;

struct HttpOptions {
  std::string address = "127.0.0.1";  // loopback unless told otherwise, as the raw socket
  unsigned short port = 80;           // 0: any free port (Port tells which)
  unsigned short rawPort = 0;         // the raw socket's port, named among the resources; 0: it is off
  bool vxi11 = false;                 // VXI-11 is registered with rpcbind: TCPIP::<host>::inst0::INSTR is named
};

// The read-only HTTP responder of an LXI instrument: GET /lxi/identification answers the identification document
// (its fields those of *IDN?, its resources those the server answers on, at the address the client used), GET /
// a status page of the board. Any other method is refused: nothing over HTTP changes the board. Requests are read
// by the HTTP library's own threads (a few, with short time-outs); every look at the board is carried out on the
// io_context's thread, between the other links' commands, through Instrument::Execute.
class LxiHttpServer {
 public:
  // Binds at once; throws std::system_error when the port cannot be taken.
  LxiHttpServer(asio::io_context& io, Instrument& instrument, const LxiIdentity& identity, const HttpOptions& options);
  ~LxiHttpServer();
  LxiHttpServer(const LxiHttpServer&) = delete;
  LxiHttpServer& operator=(const LxiHttpServer&) = delete;

  unsigned short Port() const;
  // Stops listening and waits for the requests being answered; a page waiting for the board gets 503.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace scpi
