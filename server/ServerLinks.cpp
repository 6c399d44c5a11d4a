#include "server/ServerLinks.h"

#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "server/DnsSdAnnouncer.h"
#include "server/LxiHttpServer.h"
#include "server/LxiIdentity.h"
#include "server/RpcBind.h"
#include "server/ScpiInstrument.h"
#include "server/Vxi11Server.h"

namespace scpi {

namespace {

constexpr unsigned short kPortmapperPort = 111;

std::string Endpoint(const std::string& address, unsigned short port) {
  return HostPart(address) + ":" + std::to_string(port);
}

// The name a client on the network would use for a server listening on any address.
std::string ResourceHost(const std::string& address) {
  if (!asio::ip::make_address(address).is_unspecified()) return HostPart(address);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

std::vector<std::string> LxiTxt(const LxiIdentity& id) {
  return {"txtvers=1", "Manufacturer=" + id.manufacturer, "Model=" + id.model, "SerialNumber=" + id.serialNumber,
          "FirmwareVersion=" + id.firmwareRevision};
}

}  // namespace

void AddLinkOptions(CLI::App& app, LinkArgs& a) {
  app.add_flag("--no-raw", a.noRaw, "No raw socket (the port of --listen is then not used)");
  app.add_flag("--no-vxi11", a.noVxi11, "No VXI-11 link (TCPIP::<host>::INSTR) and no rpcbind registration");
  app.add_option("--vxi11-port", a.vxi11Port,
                 "Port of the VXI-11 core channel (default 0: any free port; clients find it through rpcbind)")
      ->type_name("PORT")
      ->check(CLI::Range(0, 65535));
  app.add_option("--vxi11-abort-port", a.vxi11AbortPort,
                 "Port of the VXI-11 abort channel (default 0: any free port; the core channel tells clients)")
      ->type_name("PORT")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--no-http", a.noHttp, "No HTTP responder (LXI identification and status page)");
  app.add_option_function<int>(
         "--http-port",
         [&a](const int& port) {
           a.httpPort = port;
           a.httpPortGiven = true;
         },
         "Port of the read-only HTTP responder (default 80; 0 takes a free one)")
      ->type_name("PORT")
      ->check(CLI::Range(0, 65535));
  app.add_flag("--no-dns-sd", a.noDnsSd, "Announce nothing through the Avahi daemon");
}

ServerLinks::ServerLinks(asio::io_context& io, Instrument& instrument, const LinkArgs& args, const LinkSetting& setting,
                         std::ostream& out)
    : setting_(setting) {
  Status scratch;
  idn_ = instrument.Execute("*IDN?", scratch).value_or("");
  if (!args.noVxi11) StartVxi11(io, instrument, args, out);
  if (!args.noHttp) StartHttp(io, instrument, args, out);
  if (!args.noDnsSd) StartDnsSd(io, out);
}

ServerLinks::~ServerLinks() { Stop(); }

void ServerLinks::StartVxi11(asio::io_context& io, Instrument& instrument, const LinkArgs& args, std::ostream& out) {
  Vxi11Options options;
  options.address = setting_.address;
  options.corePort = static_cast<unsigned short>(args.vxi11Port);
  options.abortPort = static_cast<unsigned short>(args.vxi11AbortPort);
  options.idleTimeout = setting_.idleTimeout;
  try {
    vxi11_ = std::make_unique<Vxi11Server>(io, instrument, options);
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "vxi-11 on " + Endpoint(setting_.address, options.corePort));
  }
  const RpcBindResult bound = RegisterVxi11Core(setting_.address, vxi11_->CorePort());
  registered_ = bound.registered;
  out << "qd4107d: vxi-11 on " << Endpoint(setting_.address, vxi11_->CorePort()) << " (abort channel "
      << vxi11_->AbortPort() << "), ";
  if (registered_)
    out << "registered with rpcbind: TCPIP::" << ResourceHost(setting_.address) << "::INSTR";
  else
    out << "not registered with rpcbind (" << bound.note << "): VISA tools that ask it do not find the instrument";
  out << std::endl;
}

void ServerLinks::StartHttp(asio::io_context& io, Instrument& instrument, const LinkArgs& args, std::ostream& out) {
  HttpOptions options;
  options.address = setting_.address;
  options.port = static_cast<unsigned short>(args.httpPort);
  options.rawPort = setting_.rawPort;
  options.vxi11 = registered_;
  try {
    http_ = std::make_unique<LxiHttpServer>(io, instrument, IdentityFromIdn(idn_), options);
  } catch (const std::system_error& e) {
    const std::string at = Endpoint(setting_.address, options.port);
    if (args.httpPortGiven) throw std::system_error(e.code(), "http on " + at);
    // The default port is privileged and often taken: the instrument serves on without its web pages.
    out << "qd4107d: http: " << at << " cannot be had (" << e.code().message()
        << "): no HTTP responder (--http-port chooses another port)" << std::endl;
    return;
  }
  out << "qd4107d: http on " << Endpoint(setting_.address, http_->Port())
      << ": /lxi/identification, status page / (read only)" << std::endl;
}

void ServerLinks::StartDnsSd(asio::io_context& io, std::ostream& out) {
  const asio::ip::address address = asio::ip::make_address(setting_.address);
  if (address.is_loopback()) {
    out << "qd4107d: dns-sd: listening on loopback only: nothing announced" << std::endl;
    return;
  }
  const LxiIdentity id = IdentityFromIdn(idn_);
  DnsSdOptions options;
  options.name = id.model + " slot " + std::to_string(setting_.slot);
  const std::vector<std::string> txt = LxiTxt(id);
  if (setting_.rawPort) options.services.push_back({"_scpi-raw._tcp", setting_.rawPort, txt});
  // VISA finds the core channel through the portmapper: the service names the portmapper's port.
  if (registered_) options.services.push_back({"_vxi-11._tcp", kPortmapperPort, txt});
  if (http_) {
    options.services.push_back({"_lxi._tcp", http_->Port(), txt});
    std::vector<std::string> web = txt;
    web.push_back("path=/");
    options.services.push_back({"_http._tcp", http_->Port(), web});
  }
  if (options.services.empty()) return;
  options.protocol = address.is_v4() ? AF_INET : (address.is_unspecified() ? -1 : AF_INET6);
  if (!address.is_unspecified()) {
    // Announced only where the server can be reached.
    LxiInterface where;
    where.address = setting_.address;
    where.ipv6 = address.is_v6();
    DescribeInterface(where);
    if (!where.name.empty()) options.interfaceIndex = static_cast<int>(if_nametoindex(where.name.c_str()));
  }
  options.say = [&io, &out, alive = std::weak_ptr<bool>(alive_)](const std::string& line) {
    asio::post(io, [&out, line, alive] {
      if (!alive.expired()) out << "qd4107d: " << line << std::endl;
    });
  };
  dnsSd_ = std::make_unique<DnsSdAnnouncer>(std::move(options));
}

void ServerLinks::Stop() {
  dnsSd_.reset();
  if (http_) http_->Stop();
  if (vxi11_) vxi11_->Stop();
  if (registered_) UnregisterVxi11Core(setting_.address);
  registered_ = false;
}

}  // namespace scpi
