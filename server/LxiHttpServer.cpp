#include "server/LxiHttpServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "server/ScpiInstrument.h"

namespace scpi {

namespace {

constexpr size_t kWorkers = 4;
constexpr size_t kQueued = 16;
constexpr auto kBoardWait = std::chrono::seconds(5);

// The status page's rows: what each shows, asked as the other links ask it.
const std::pair<const char*, const char*> kStatusRows[] = {
    {"External clock (Hz)", ":ROSC:EXT:FREQ?"},
    {"System clock (Hz)", ":ROSC:SYST:FREQ?"},
    {"PLL in use", ":ROSC:PLL:STAT?"},
    {"PLL multiplier", ":ROSC:PLL:MULT?"},
    {"PLL locked", ":ROSC:PLL:LOCK?"},
    {"Output on", ":OUTP?"},
    {"DAC full-scale current (A)", ":DAC:CURR?"},
    {"Tone frequency (Hz)", ":FREQ?"},
    {"Tone phase (degrees)", ":PHAS?"},
    {"Active profile", ":PROF:SEL?"},
    {"Frequency mode", ":FREQ:MODE?"},
    {"Phase mode", ":PHAS:MODE?"},
    {"Sweep direction", ":SWE:DIR?"},
    {"Sweep start (Hz)", ":FREQ:STAR?"},
    {"Sweep stop (Hz)", ":FREQ:STOP?"},
    {"Sweep step (Hz)", ":FREQ:STEP?"},
    {"Sweep dwell (s)", ":SWE:DWEL?"},
};

// The library's pool takes every connection it is handed into an unbounded queue; this one makes the accepting
// thread wait instead, so that a flood of connections waits in the kernel's backlog and holds no descriptors here.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool() {
    for (size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    space_.wait(lock, [this] { return jobs_.size() < kQueued || shutdown_; });
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
    }
    ready_.notify_all();
    space_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !jobs_.empty() || shutdown_; });
        if (jobs_.empty()) return;  // shut down, and every job taken
        job = std::move(jobs_.front());
        jobs_.pop_front();
        space_.notify_one();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool shutdown_ = false;
};

// The library reports a port it cannot take without the reason; binding once first says why.
void CheckBindable(const std::string& address, unsigned short port) {
  const asio::ip::address ip = asio::ip::make_address(address);
  asio::io_context scratch;
  asio::ip::tcp::acceptor probe(scratch);
  const asio::ip::tcp::endpoint endpoint(ip, port);
  probe.open(endpoint.protocol());
  probe.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  probe.bind(endpoint);  // throws std::system_error with the reason
}

// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second server share the port.
void SocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string PlainAddress(std::string address) {
  // An IPv4 client of an IPv6 socket appears as an IPv4-mapped address.
  if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos) address = address.substr(7);
  return address;
}

}  // namespace

struct LxiHttpServer::Impl {
  asio::io_context& io;
  Instrument& instrument;
  LxiIdentity identity;
  HttpOptions options;
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> stopping{false};
  unsigned short port = 0;

  LxiInterface InterfaceOf(const httplib::Request& req) const {
    LxiInterface in;
    in.address = PlainAddress(req.local_addr);
    in.ipv6 = in.address.find(':') != std::string::npos;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    in.hostname = host;
    const std::string at = HostPart(in.address);
    if (options.vxi11) in.resources.push_back("TCPIP::" + at + "::inst0::INSTR");
    if (options.rawPort) in.resources.push_back("TCPIP::" + at + "::" + std::to_string(options.rawPort) + "::SOCKET");
    in.identificationUrl = "http://" + at + ":" + std::to_string(req.local_port) + "/lxi/identification";
    DescribeInterface(in);
    return in;
  }

  // The status rows, asked on the board's thread; nothing when it does not answer in time or the server stops.
  std::optional<std::vector<std::pair<std::string, std::string>>> AskBoard() {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The job holds nothing of this object: the board's thread may come to it after the page gave up.
    auto task = std::make_shared<std::packaged_task<Rows()>>([&instrument = instrument] {
      Rows rows;
      for (const auto& [label, query] : kStatusRows) {
        Status status;  // a scratch queue: the page's questions leave no trace in any client's
        const auto answer = instrument.Execute(query, status);
        rows.emplace_back(label, status.Count() ? status.Pop().Response() : answer.value_or(""));
      }
      return rows;
    });
    std::future<Rows> result = task->get_future();
    asio::post(io, [task] { (*task)(); });
    const auto until = std::chrono::steady_clock::now() + kBoardWait;
    while (std::chrono::steady_clock::now() < until && !stopping) {
      if (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return result.get();
    }
    return std::nullopt;
  }

  void Routes() {
    http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      if (req.method == "GET" || req.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
      res.status = 405;
      res.set_header("Allow", "GET, HEAD");
      res.set_content("Read only: GET or HEAD\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    http.Get("/lxi/identification", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(IdentificationXml(identity, InterfaceOf(req)), "text/xml; charset=utf-8");
    });
    http.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      const auto rows = AskBoard();
      if (!rows) {
        res.status = 503;
        res.set_content("The board did not answer in time\n", "text/plain");
        return;
      }
      res.set_header("Cache-Control", "no-store");
      res.set_content(StatusPage(identity, InterfaceOf(req), *rows), "text/html; charset=utf-8");
    });
  }
};

LxiHttpServer::LxiHttpServer(asio::io_context& io, Instrument& instrument, const LxiIdentity& identity,
                             const HttpOptions& options)
    : impl_(new Impl{io, instrument, identity, options, {}, {}, {}, 0}) {
  CheckBindable(options.address, options.port);
  httplib::Server& http = impl_->http;
  http.new_task_queue = [] { return new BoundedPool; };
  http.set_socket_options(SocketOptions);
  http.set_read_timeout(5);
  http.set_write_timeout(5);
  http.set_keep_alive_timeout(2);
  http.set_keep_alive_max_count(20);
  http.set_payload_max_length(64 * 1024);
  impl_->Routes();
  const int port = options.port ? (http.bind_to_port(options.address, options.port) ? options.port : -1)
                                : http.bind_to_any_port(options.address);
  if (port <= 0) throw std::system_error(std::make_error_code(std::errc::address_in_use), "http");
  impl_->port = static_cast<unsigned short>(port);
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
}

LxiHttpServer::~LxiHttpServer() { Stop(); }

unsigned short LxiHttpServer::Port() const { return impl_->port; }

void LxiHttpServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping = true;
  // The library's stop only reaches a server already in its loop, which the thread enters right after it starts.
  for (int i = 0; i < 2000 && !impl_->http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
  impl_->thread.join();
}

}  // namespace scpi
