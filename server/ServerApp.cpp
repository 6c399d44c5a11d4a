#include "server/ServerApp.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <ostream>

#include "BuildConfig.h"
#include "board/ClockRange.h"
#include "chip/NumberReader.h"
#include "regmap/DefFileLocation.h"
#include "server/ScpiChip.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiServer.h"
#include "server/ServerLinks.h"
#include "session/BoardSession.h"
#include "session/ExitCodes.h"
#include "session/SessionBoards.h"
#include "session/StoredSettings.h"

namespace {

constexpr int kMaxSlot = 8;

struct ServerArgs {
  std::string board, sim, listen = "127.0.0.1:5025", extClock, setupDir, stateDir;
  bool simGiven = false, force = false;
  int idleSeconds = 300;
  scpi::LinkArgs links;
};

std::string Version() {
  return std::to_string(QD_VERSION_MAJOR) + "." + std::to_string(QD_VERSION_MINOR) + "." +
         std::to_string(QD_VERSION_REVISION);
}

void AddOptions(CLI::App& app, ServerArgs& a) {
  app.add_option("--board", a.board,
                 "Slot of the board to serve (as `qd4107ctl list` shows it); default: the first "
                 "free board")
      ->type_name("N");
  app.add_flag("--sim", a.sim,
               "Serve one of the simulated boards shared with the program (-SIMBOARD): --sim=N makes sure N exist, "
               "--sim=N,refclk=MHZ also fits their reference oscillator");
  app.add_option("--listen", a.listen,
                 "Address and port to listen on (default 127.0.0.1:5025, this machine only; [::1]:5025 for IPv6; "
                 "port 0 takes a free one)")
      ->type_name("ADDR:PORT");
  app.add_option("--ext-clock", a.extClock,
                 "External clock the system clock is computed from; default: the value the program last stored, "
                 "else 250")
      ->type_name("MHZ");
  app.add_option("--setup-dir", a.setupDir, "Folder of the setup files MMEMory:LOAD/STORe:STATe reach (only there)")
      ->type_name("DIR");
  app.add_option("--state-dir", a.stateDir,
                 "Folder of the setups *SAV keeps and *RCL recalls (default: $XDG_STATE_HOME/qd4107d/board<N>, else "
                 "~/.local/state/qd4107d/board<N>)")
      ->type_name("DIR");
  app.add_option("--idle-timeout", a.idleSeconds, "Close a client that sends nothing for this long (0: never)")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--force", a.force, "Take a board that another running instance owns");
  scpi::AddLinkOptions(app, a.links);
}

// "127.0.0.1:5025", "[::1]:5025".
scpi::ServerOptions ListenOptions(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw OpError(ErrorKind::Usage, "--listen: give ADDR:PORT");
  std::string address = text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']')
    address = address.substr(1, address.size() - 2);
  scpi::ServerOptions o;
  asio::error_code ec;
  asio::ip::make_address(address, ec);
  if (ec) throw OpError(ErrorKind::Usage, "--listen: \"" + address + "\" is not an IP address");
  o.address = address;
  o.port = static_cast<unsigned short>(ReadWhole(text.substr(colon + 1), 0, 65535, "--listen port"));
  return o;
}

// The server's own state folder for the board in `slot`: the user's, one per board.
std::string StateDir(const ServerArgs& a, int slot) {
  if (!a.stateDir.empty()) return a.stateDir;
  const std::string board = "/qd4107d/board" + std::to_string(slot);
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return xdg + board;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state" + board;
  return {};
}

int Serve(const ServerArgs& a, std::ostream& out, std::ostream& err) {
  scpi::ServerOptions listen = ListenOptions(a.listen);
  listen.idleTimeout = std::chrono::seconds(a.idleSeconds);
  SessionOptions options;
  options.defFilePath = LocateDefFile(ExecutableFolder());
  options.force = a.force;
  options.identity = UnusedInstanceIdentity();
  options.ownerName = "qd4107d";
  if (!a.board.empty()) options.slot = ReadWhole(a.board, 0, kMaxSlot, "board");
  options.externalClkMHz = DefaultExternalClockMHz(StoredExternalClock(GuiSettingsPath()));
  if (!a.extClock.empty()) {
    options.externalClkMHz = ReadQuantity(a.extClock, Quantity::Frequency, 6, "external clock").value.ToDouble();
    if (const auto problem = ExternalClockProblem(options.externalClkMHz))
      throw BadValueError(ValueFault::OutOfRange, *problem);
  }
  // A damaged state file of the simulated boards is refused as every front end refuses it.
  std::vector<std::string> notices;
  std::unique_ptr<UsbBackend> backend = OpenBoards(SimOptionsArg(a.simGiven, a.sim), options.defFilePath, &notices);
  for (const std::string& notice : notices) err << "qd4107d: simulated boards: " << notice << std::endl;

  asio::io_context io;
  // The claim listens under the identity before it writes it, so the board is never seen owned by an ended owner.
  BoardSession held(*backend, options);
  scpi::ScpiChip chip(held, options.defFilePath);
  chip.ReadAll();
  scpi::Instrument instrument(chip, {a.setupDir, Version(), StateDir(a, held.Slot())}, io.get_executor());
  std::unique_ptr<scpi::ScpiServer> server;
  if (!a.links.noRaw) {
    try {
      server = std::make_unique<scpi::ScpiServer>(io, instrument, listen);
    } catch (const std::system_error& e) {
      throw OpError(ErrorKind::Failure, "cannot listen on " + a.listen + ": " + e.code().message());
    }
  }
  const std::string owner = " for board " + std::to_string(held.Slot()) + " (" + held.Device() + "), instance " +
                            std::to_string(held.Identity());
  if (server)
    out << "qd4107d: listening on " << server->LocalEndpoint().address().to_string() << ":"
        << server->LocalEndpoint().port() << owner << std::endl;
  else
    out << "qd4107d: no raw socket" << owner << std::endl;
  std::unique_ptr<scpi::ServerLinks> links;
  try {
    links = std::make_unique<scpi::ServerLinks>(
        io, instrument, a.links,
        scpi::LinkSetting{listen.address, server ? server->LocalEndpoint().port() : uint16_t{0}, listen.idleTimeout,
                          held.Slot()},
        out);
  } catch (const std::system_error& e) {
    throw OpError(ErrorKind::Failure, std::string("cannot listen: ") + e.what());
  }
  asio::signal_set signals(io, SIGINT, SIGTERM, SIGHUP);
  signals.async_wait([&](const asio::error_code&, int) {
    if (server) server->Stop();
    links->Stop();
    io.stop();
  });
  io.run();
  links.reset();
  server.reset();
  held.Release();
  return kExitOk;
}

}  // namespace

int RunServer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ServerArgs a;
  CLI::App app{"qd4107d: the QD4107 evaluation board as a SCPI instrument on a TCP socket", "qd4107d"};
  app.set_version_flag("--version", "qd4107d " + Version());
  AddOptions(app, a);
  std::vector<const char*> argv{"qd4107d"};
  for (const std::string& s : args) argv.push_back(s.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err);
  }
  a.simGiven = app.get_option("--sim")->count() > 0;
  try {
    return Serve(a, out, err);
  } catch (const OpError& e) {
    err << "qd4107d: " << e.what() << '\n';
    return ExitCodeOf(e);
  } catch (const scpi::ExecError& e) {
    err << "qd4107d: reading the board: " << e.detail << '\n';
    return kExitTransfer;
  } catch (const std::exception& e) {
    err << "qd4107d: " << e.what() << '\n';
    return kExitFailure;
  }
}
