#pragma once
// The instrument server in-process on simulated boards of its own (or on shared simulated boards in a state file,
// as `qd4107d --sim` holds them): the board held as qd4107d holds it, the instrument, and the socket server on a free
// loopback port running on a thread of its own, with a blocking client for the test's side. Header-only and free of
// the test framework, so tests and benchmarks share it.

#include <asio.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "server/ScpiChip.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiServer.h"
#include "session/BoardSession.h"
#include "sim/SharedSimUsbBackend.h"
#include "sim/SimUsbBackend.h"
#include "tests/common/SimRig.h"

class ScpiServerRig {
 public:
  static constexpr uint32_t kIdentity = 5025;

  explicit ScpiServerRig(int boards = 1, const std::string& setupDir = {}) {
    std::unique_ptr<SimUsbBackend> own = SimUsbBackend::WithBoards(boards, DefFilePath());
    sims = own.get();
    backend = std::move(own);
    Start(setupDir);
  }
  // On the shared simulated boards of the state file `statePath` (one board).
  explicit ScpiServerRig(const std::string& statePath) {
    std::string error;
    std::unique_ptr<SharedSimUsbBackend> own = SharedSimUsbBackend::Attach({}, DefFilePath(), statePath, error);
    if (!own) throw std::runtime_error(error);
    shared = own.get();
    sims = &own->Local();
    backend = std::move(own);
    Start({});
  }
  ~ScpiServerRig() { Stop(); }
  ScpiServerRig(const ScpiServerRig&) = delete;
  ScpiServerRig& operator=(const ScpiServerRig&) = delete;

  // Stops the server and lets go of the board.
  void Stop() {
    if (!thread.joinable()) return;
    asio::post(io, [this] { server->Stop(); });
    thread.join();
    held->Release();
  }

  SimBoard& Sim(int slot = 0) { return *sims->Board(slot); }

  // First, so that it outlives everything that waits on it (the instrument's trigger timer).
  asio::io_context io;
  std::unique_ptr<UsbBackend> backend;
  SimUsbBackend* sims = nullptr;
  SharedSimUsbBackend* shared = nullptr;  // when on shared boards
  std::unique_ptr<BoardSession> held;
  std::unique_ptr<scpi::ScpiChip> chip;
  std::unique_ptr<scpi::Instrument> instrument;
  std::unique_ptr<scpi::ScpiServer> server;
  unsigned short port = 0;
  std::thread thread;

 private:
  void Start(const std::string& setupDir) {
    SessionOptions o;
    o.defFilePath = DefFilePath();
    o.identity = kIdentity;
    held = std::make_unique<BoardSession>(*backend, o);
    chip = std::make_unique<scpi::ScpiChip>(*held, o.defFilePath);
    chip->ReadAll();
    instrument =
        std::make_unique<scpi::Instrument>(*chip, scpi::InstrumentInfo{setupDir, "test", setupDir}, io.get_executor());
    scpi::ServerOptions listen;
    listen.port = 0;
    server = std::make_unique<scpi::ScpiServer>(io, *instrument, listen);
    port = server->LocalEndpoint().port();
    thread = std::thread([this] { io.run(); });
  }
};

// A client on one connection: sends lines and reads answer lines.
class ScpiClient {
 public:
  explicit ScpiClient(unsigned short port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }
  void Send(const std::string& line) { asio::write(socket_, asio::buffer(line + "\n")); }
  std::string Ask(const std::string& line) {
    Send(line);
    const size_t n = asio::read_until(socket_, input_, '\n');
    std::string answer(asio::buffers_begin(input_.data()), asio::buffers_begin(input_.data()) + n - 1);
    input_.consume(n);
    return answer;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::streambuf input_;
};
