#include "server/ScpiServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <array>
#include <deque>

#include "server/ScpiErrors.h"
#include "server/ScpiInstrument.h"
#include "server/ScpiStatus.h"

namespace scpi {

using asio::ip::tcp;

namespace {

// Linux takes back its quick acknowledgement mode after a while, so it is asked for again after every read: the
// client then hears at once that its command arrived, and a client that sends the next command only once the last
// one is acknowledged (Nagle's algorithm, which VISA libraries leave on) does not wait for a delayed acknowledgement.
void AcknowledgeAtOnce(tcp::socket& socket) {
#ifdef TCP_QUICKACK
  const int one = 1;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
  (void)socket;
#endif
}

// Whether a line (without its newline) holds a query.
bool HoldsQuery(std::string_view line) {
  for (const Unit& u : ParseMessage(line))
    if (u.command && u.command->query) return true;
  return false;
}

}  // namespace

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(ScpiServer& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), idle_(socket_.get_executor()) {}

  // What the kernel keeps of a client's answers that it has not read (the system would grow it to megabytes): far
  // beyond any answer but the longest lists, and what a client that does not read can make the server hold.
  static constexpr int kSendBuffer = 256 * 1024;

  void Start() {
    asio::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
    socket_.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ec);
    socket_.non_blocking(true, ec);
    AcknowledgeAtOnce(socket_);
    server_.instrument_.Attach(status_);
    Read();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ec;
    idle_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    server_.instrument_.Detach(status_);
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

  // Reading goes on while answers wait to be sent: a new message that finds an answer the client has not taken
  // interrupts it (-410), so a client that does not read never makes the server hold more than one message's answers.
  void Read() {
    if (closed_ || ending_) return;
    ArmIdle();
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      if (self->closed_) return;
      if (ec) {
        self->End(ec);
        return;
      }
      AcknowledgeAtOnce(self->socket_);
      self->Consume(n);
      self->Read();
    });
  }

  // The client stopped sending: the answers still waiting go out, then the connection closes. A half line is never
  // carried out; when it held a query the client is waiting for an answer that will not come, so it is told why
  // (-420).
  void End(const asio::error_code& ec) {
    if (ec != asio::error::eof) {
      Close();
      return;
    }
    ending_ = true;
    if (!discarding_ && !line_.empty() && HoldsQuery(line_)) {
      const Error e{kQueryUnterminated, "the message has no newline: it was not carried out"};
      status_.Push(e);
      Queue(e.Response());
      return;
    }
    if (pending_.empty()) Close();
  }

  // Sends what the socket takes now; the rest waits until the socket can take more.
  void Flush() {
    while (!pending_.empty() && !closed_) {
      const std::string& front = pending_.front();
      asio::error_code ec;
      const size_t n = socket_.write_some(asio::buffer(front.data() + sent_, front.size() - sent_), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        WaitWritable();
        break;
      }
      if (ec) {
        Close();
        return;
      }
      sent_ += n;
      if (sent_ == front.size()) {
        pending_.pop_front();
        sent_ = 0;
      }
    }
    status_.SetOutputQueued(!pending_.empty());
    if (ending_ && pending_.empty()) Close();
  }

  void WaitWritable() {
    if (waiting_) return;
    waiting_ = true;
    socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const asio::error_code& ec) {
      self->waiting_ = false;
      if (self->closed_) return;
      if (ec) {
        self->Close();
        return;
      }
      self->Flush();
    });
  }

  void Queue(std::string answer) {
    pending_.push_back(std::move(answer) + "\n");
    Flush();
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

  // A new message while earlier answers wait: the answer being sent is finished (the client only ever sees whole
  // lines), those not begun are dropped, and the client hears of it in its queue.
  void Interrupt() {
    const size_t begun = sent_ > 0 ? 1 : 0;
    if (pending_.size() <= begun) return;
    pending_.resize(begun);
    status_.Push({kQueryInterrupted, "a new message came before the client took the last answer"});
    status_.SetOutputQueued(!pending_.empty());
  }

  void Execute() {
    std::string_view line = line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Interrupt();
    if (const auto answer = server_.instrument_.Execute(line, status_)) Queue(*answer);
  }

  ScpiServer& server_;
  tcp::socket socket_;
  asio::steady_timer idle_;
  std::array<char, 4096> buffer_{};
  std::string line_;
  bool discarding_ = false;
  std::deque<std::string> pending_;  // answer lines not yet taken by the socket, the first one `sent_` bytes in
  size_t sent_ = 0;
  bool waiting_ = false;  // for the socket to take more
  bool ending_ = false;   // closing once the last answer is sent
  Status status_;
  bool closed_ = false;
};

// A connection beyond the most clients: told why in one line, then closed. What it sends meanwhile is read and
// dropped, so that the close does not reset the connection before the client has read the line. `count` counts the
// refusals under way.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  static constexpr std::chrono::seconds kLinger{2};

  Refusal(tcp::socket socket, size_t clients, std::shared_ptr<size_t> count)
      : count_(std::move(count)),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        line_(Error{kTooManyClients, std::to_string(clients) + " clients are connected: try again later"}.Response() +
              "\n") {
    ++*count_;
  }
  ~Refusal() { --*count_; }
  Refusal(const Refusal&) = delete;
  Refusal& operator=(const Refusal&) = delete;

  void Start() {
    timer_.expires_after(kLinger);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Close();
    });
    asio::async_write(socket_, asio::buffer(line_), [self = shared_from_this()](const asio::error_code& ec, size_t) {
      asio::error_code ignored;
      if (ec) return self->Close();
      self->socket_.shutdown(tcp::socket::shutdown_send, ignored);
      self->Drain();
    });
  }

 private:
  void Drain() {
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](const asio::error_code& ec, size_t) {
      if (ec) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
  }

  std::shared_ptr<size_t> count_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string line_;
  std::array<char, 512> scratch_{};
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
      // A flood of connections is not told each: beyond as many refusals under way as clients, they are closed.
      if (*refusing_ < options_.maxClients) {
        std::make_shared<Refusal>(std::move(socket), sessions_.size(), refusing_)->Start();
      } else {
        asio::error_code ignored;
        socket.close(ignored);
      }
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
