#include "server/Vxi11Server.h"

#include <array>
#include <vector>

#include "server/RpcRecord.h"
#include "server/ScpiInstrument.h"

namespace scpi {

using asio::ip::tcp;

namespace {

// The largest call: a device_write of the largest size, its header and two authentication bodies of 400 bytes.
constexpr size_t kRecordSlack = 4096;

tcp::acceptor Listening(asio::io_context& io, const std::string& address, unsigned short port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor;
}

Vxi11Limits LimitsWith(unsigned short abortPort, size_t maxLinks) {
  Vxi11Limits limits;
  limits.abortPort = abortPort;
  limits.maxLinks = maxLinks;
  return limits;
}

}  // namespace

class Vxi11Connection : public std::enable_shared_from_this<Vxi11Connection> {
 public:
  Vxi11Connection(Vxi11Server& server, tcp::socket socket, Vxi11Channel channel, uint64_t id)
      : server_(server),
        socket_(std::move(socket)),
        idle_(socket_.get_executor()),
        wait_(socket_.get_executor()),
        channel_(channel),
        id_(id),
        reader_(Vxi11Limits{}.maxRecvSize + kRecordSlack) {}

  void Start() {
    asio::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    Continue();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    idle_.cancel();
    wait_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    const uint64_t before = server_.device_.Generation();
    server_.device_.Drop(id_);
    if (server_.device_.Generation() != before) server_.WakeLater();
    server_.Forget(this);
  }

  Vxi11Channel Channel() const { return channel_; }

  // Something changed in the device: a waiting call looks again.
  void Wake() {
    if (closed_ || !waiting_) return;
    Handle(false);
    Continue();
  }

 private:
  // The one driver of the connection: answers go out before the next call is taken, the next call is taken before
  // more bytes are read, and nothing moves while a call waits.
  void Continue() {
    while (!closed_ && !writing_ && !waiting_ && !reading_) {
      if (!next_.empty()) {
        Write();
        return;
      }
      if (reader_.Records().empty()) {
        Read();
        return;
      }
      Handle(false);
    }
  }

  void Handle(bool expired) {
    Vxi11Device& device = server_.device_;
    const uint64_t before = device.Generation();
    Vxi11Outcome outcome = device.Handle(channel_, id_, reader_.Records().front(), expired);
    if (outcome.wait) {
      // The time runs from the start of the wait, not from the last look.
      if (!waiting_ || waitForLock_ != outcome.wait->forLock) Arm(outcome.wait->time);
      waiting_ = true;
      waitForLock_ = outcome.wait->forLock;
    } else {
      waiting_ = false;
      wait_.cancel();
      reader_.Records().pop_front();
      next_ += outcome.reply;
    }
    if (device.Generation() != before) server_.WakeLater();
  }

  void Arm(std::chrono::milliseconds time) {
    wait_.expires_after(time);
    wait_.async_wait([self = shared_from_this(), generation = ++armed_](const asio::error_code& ec) {
      if (ec || self->closed_ || !self->waiting_ || generation != self->armed_) return;
      self->Handle(true);
      self->Continue();
    });
  }

  void ArmIdle() {
    if (server_.options_.idleTimeout.count() == 0) return;
    idle_.expires_after(server_.options_.idleTimeout);
    idle_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
  }

  void Read() {
    reading_ = true;
    ArmIdle();
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      self->reading_ = false;
      self->idle_.cancel();
      // A record longer than any call cannot be followed: the stream is given up, never its bytes guessed at.
      if (ec || !self->reader_.Feed(std::string_view(self->buffer_.data(), n))) {
        self->Close();
        return;
      }
      self->Continue();
    });
  }

  void Write() {
    writing_ = true;
    out_.swap(next_);
    next_.clear();
    asio::async_write(socket_, asio::buffer(out_), [self = shared_from_this()](const asio::error_code& ec, size_t) {
      self->writing_ = false;
      if (ec) {
        self->Close();
        return;
      }
      self->out_.clear();
      self->Continue();
    });
  }

  Vxi11Server& server_;
  tcp::socket socket_;
  asio::steady_timer idle_;
  asio::steady_timer wait_;
  Vxi11Channel channel_;
  uint64_t id_;
  RecordReader reader_;
  std::array<char, 4096> buffer_{};
  std::string out_;   // being written
  std::string next_;  // answers waiting for the write before them
  bool reading_ = false;
  bool writing_ = false;
  bool waiting_ = false;
  bool waitForLock_ = false;
  uint64_t armed_ = 0;
  bool closed_ = false;
};

Vxi11Server::Vxi11Server(asio::io_context& io, Instrument& instrument, const Vxi11Options& options)
    : io_(io),
      options_(options),
      core_(Listening(io, options.address, options.corePort)),
      abort_(Listening(io, options.address, options.abortPort)),
      corePort_(core_.local_endpoint().port()),
      abortPort_(abort_.local_endpoint().port()),
      device_([&instrument](std::string_view message, Status& status) { return instrument.Execute(message, status); },
              LimitsWith(abortPort_, options.maxClients)) {
  Accept(core_, Vxi11Channel::kCore);
  Accept(abort_, Vxi11Channel::kAbort);
}

Vxi11Server::~Vxi11Server() { Stop(); }

void Vxi11Server::Accept(tcp::acceptor& acceptor, Vxi11Channel channel) {
  acceptor.async_accept(
      [this, &acceptor, channel, alive = std::weak_ptr<bool>(alive_)](const asio::error_code& ec, tcp::socket socket) {
        if (alive.expired() || stopped_) return;
        if (ec) {
          // Out of descriptors, or a connection that went before it was taken: try again shortly, without spinning.
          auto retry = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
          retry->async_wait([this, retry, &acceptor, channel, alive](const asio::error_code& e) {
            if (!e && !alive.expired() && !stopped_) Accept(acceptor, channel);
          });
          return;
        }
        size_t onChannel = 0;
        for (const auto& [c, weak] : connections_)
          if (const auto s = weak.lock(); s && s->Channel() == channel) ++onChannel;
        if (onChannel >= options_.maxClients) {
          asio::error_code ignored;
          socket.close(ignored);
        } else {
          auto c = std::make_shared<Vxi11Connection>(*this, std::move(socket), channel, nextConnection_++);
          connections_[c.get()] = c;
          c->Start();
        }
        Accept(acceptor, channel);
      });
}

void Vxi11Server::WakeLater() {
  if (wakePosted_ || stopped_) return;
  wakePosted_ = true;
  asio::post(io_, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    wakePosted_ = false;
    std::vector<std::shared_ptr<Vxi11Connection>> all;
    for (const auto& [c, weak] : connections_)
      if (auto s = weak.lock()) all.push_back(std::move(s));
    for (const auto& c : all) c->Wake();
  });
}

void Vxi11Server::Stop() {
  if (stopped_) return;
  stopped_ = true;
  asio::error_code ec;
  core_.close(ec);
  abort_.close(ec);
  while (!connections_.empty()) {
    auto it = connections_.begin();
    if (auto c = it->second.lock())
      c->Close();
    else
      connections_.erase(it);
  }
}

}  // namespace scpi
