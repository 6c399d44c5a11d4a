#pragma once

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace scpi {

class Instrument;
class Vxi11Server;
class LxiHttpServer;
class DnsSdAnnouncer;

// What the command line says of the links beside the raw socket (and of the raw socket's being on at all).
struct LinkArgs {
  bool noRaw = false;
  bool noVxi11 = false;
  bool noHttp = false;
  bool noDnsSd = false;
  int vxi11Port = 0;
  int vxi11AbortPort = 0;
  int httpPort = 80;
  bool httpPortGiven = false;  // filled after parsing: a port the user chose must be had
};

// Adds --no-raw, --no-vxi11, --vxi11-port, --vxi11-abort-port, --no-http, --http-port and --no-dns-sd.
void AddLinkOptions(CLI::App& app, LinkArgs& args);

// What the links are told of the server.
struct LinkSetting {
  std::string address;         // every link listens on it (--listen's address)
  unsigned short rawPort = 0;  // the raw socket's port; 0: it is off
  std::chrono::seconds idleTimeout{300};
  int slot = 0;  // the board's slot, named in the DNS-SD instance name
};

// The links beside the raw socket, on the same instrument: VXI-11 (registered with rpcbind), the read-only HTTP
// responder, the DNS-SD announcements of them all. Writes one line on each to `out` as it starts it (and later
// lines of the announcements from the io_context's thread).
class ServerLinks {
 public:
  // Throws std::system_error when a port that was asked for cannot be taken. The HTTP responder's default port 80
  // that cannot be had (taken, or no privilege for it) is said in a line and left out instead.
  ServerLinks(asio::io_context& io, Instrument& instrument, const LinkArgs& args, const LinkSetting& setting,
              std::ostream& out);
  ~ServerLinks();
  // Withdraws the announcements, unregisters from rpcbind, closes every connection. Called on the io_context's
  // thread.
  void Stop();

 private:
  void StartVxi11(asio::io_context& io, Instrument& instrument, const LinkArgs& args, std::ostream& out);
  void StartHttp(asio::io_context& io, Instrument& instrument, const LinkArgs& args, std::ostream& out);
  void StartDnsSd(asio::io_context& io, std::ostream& out);

  LinkSetting setting_;
  std::string idn_;
  std::unique_ptr<Vxi11Server> vxi11_;
  bool registered_ = false;
  std::unique_ptr<LxiHttpServer> http_;
  std::unique_ptr<DnsSdAnnouncer> dnsSd_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace scpi
