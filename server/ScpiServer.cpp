#include "server/ScpiServer.h"

#include <array>

#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiStatus.h"

namespace scpi {

using asio::ip::tcp;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(ScpiServer& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), idle_(socket_.get_executor()) {}

  void Start() {
    asio::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    Read();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    idle_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    server_.Forget(this);
  }

 private:
  void ArmIdle() {
    if (server_.options_.idleTimeout.count() == 0) return;
    idle_.expires_after(server_.options_.idleTimeout);
    idle_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
  }

  void Read() {
    if (closed_) return;
    ArmIdle();
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      if (ec) {
        self->Close();
        return;
      }
      self->Consume(n);
      if (self->out_.empty())
        self->Read();
      else
        self->Write();
    });
  }

  void Write() {
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const asio::error_code& ec, size_t) {
      if (ec) {
        self->Close();
        return;
      }
      self->out_.clear();
      self->Read();
    });
  }

  void Consume(size_t n) {
    for (size_t i = 0; i < n && !closed_; ++i) {
      const char c = buffer_[i];
      if (c == '\n') {
        if (!discarding_) Execute();
        discarding_ = false;
        line_.clear();
        continue;
      }
      if (discarding_) continue;
      if (line_.size() >= server_.options_.maxLine) {
        status_.Push({kInputBufferOverrun, "a line is at most " + std::to_string(server_.options_.maxLine) + " bytes"});
        discarding_ = true;
        line_.clear();
        continue;
      }
      line_ += c;
    }
  }

  void Execute() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (const auto answer = server_.instrument_.Execute(line, status_)) out_ += *answer + "\n";
  }

  ScpiServer& server_;
  tcp::socket socket_;
  asio::steady_timer idle_;
  std::array<char, 4096> buffer_{};
  std::string line_;
  bool discarding_ = false;
  std::string out_;
  Status status_;
  bool closed_ = false;
};

ScpiServer::ScpiServer(asio::io_context& io, Instrument& instrument, const ServerOptions& options)
    : instrument_(instrument), options_(options), acceptor_(io), retry_(io) {
  const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  Accept();
}

ScpiServer::~ScpiServer() { Stop(); }

void ScpiServer::Accept() {
  acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
    if (stopped_) return;
    if (ec) {
      // Out of descriptors, or a connection that went before it was taken: try again shortly, without spinning.
      retry_.expires_after(std::chrono::milliseconds(50));
      retry_.async_wait([this](const asio::error_code& e) {
        if (!e && !stopped_) Accept();
      });
      return;
    }
    if (sessions_.size() >= options_.maxClients) {
      asio::error_code ignored;
      socket.close(ignored);
    } else {
      auto s = std::make_shared<Session>(*this, std::move(socket));
      sessions_[s.get()] = s;
      s->Start();
    }
    Accept();
  });
}

void ScpiServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  asio::error_code ec;
  acceptor_.close(ec);
  retry_.cancel();
  while (!sessions_.empty()) {
    auto it = sessions_.begin();
    if (auto s = it->second.lock())
      s->Close();
    else
      sessions_.erase(it);
  }
}

}  // namespace scpi
