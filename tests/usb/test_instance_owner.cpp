// A board's owner seen from another process: whether it runs and what it calls itself, read over one connection to
// its instance socket, and read warily, since whatever is at the other end wrote it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TempRuntimeDir.h"
#include "usb/InstanceSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// An owner whose socket answers every connection with `bytes` (as much as fits) and then keeps it open until the
// object goes, as a stuck or hostile process would; `close` ends each connection after writing instead.
class FakeOwner {
 public:
  FakeOwner(uint32_t id, std::string bytes, bool close)
      : bytes_(std::move(bytes)), close_(close), path_(InstanceSocketPath(id)), fd_(ListenAsInstance(path_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOwner() {
    done_ = true;
    thread_.join();
    for (const int c : open_) ::close(c);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool Listening() const { return fd_ >= 0; }

 private:
  void Serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK);
      if (c < 0) continue;
      if (!bytes_.empty()) (void)!::send(c, bytes_.data(), bytes_.size(), MSG_NOSIGNAL);
      if (close_)
        ::close(c);
      else
        open_.push_back(c);
    }
  }

  std::string bytes_;
  bool close_;
  std::string path_;
  int fd_;
  std::vector<int> open_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(InstanceOwner, AListenerTellsItsNameOverTheConnectionThatShowsItRuns) {
  TempRuntimeDir run;
  {
    InstanceListener server(4242, "qd4107d");
    ASSERT_TRUE(server.Listening());
    for (int i = 0; i < 3; ++i) {  // every connection is greeted, not only the first
      const auto start = Clock::now();
      const InstanceOwnerInfo seen = InstanceOwner(4242, true);
      EXPECT_EQ(seen.liveness, OwnerLiveness::Running);
      EXPECT_EQ(seen.name, "qd4107d");
      EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kOwnerNameTimeoutMs));
    }
    // A name nobody should print is cleaned before it is sent.
    InstanceListener odd(4343, "py\tthon\x1b[2J" + std::string(100, 'x'));
    const std::string name = InstanceOwner(4343, true).name;
    EXPECT_EQ(name.size(), kMaxOwnerName);
    EXPECT_EQ(name.substr(0, 10), "python[2Jx");
  }
  // Gone with its listener: nothing is left at the identity.
  EXPECT_EQ(InstanceOwner(4242, true).liveness, OwnerLiveness::NotRunning);
  EXPECT_EQ(InstanceOwner(4242, true).name, "");
}

TEST(InstanceOwner, WhatAnotherProcessSendsIsBoundedInTimeLengthAndCharacters) {
  TempRuntimeDir run;
  const struct {
    const char* what;
    std::string bytes;
    bool close;
    std::string name;
  } cases[] = {
      {"a line", "QD4107Ev\n", false, "QD4107Ev"},
      {"a name ended by closing", "python", true, "python"},
      {"nothing, the connection held open", "", false, ""},
      {"nothing, then closed", "", true, ""},
      {"no line end for a long way", std::string(200000, 'a'), false, std::string(kMaxOwnerName, 'a')},
      {"a control sequence", "qd\x1b[2J\n", false, ""},
      {"bytes beyond ASCII", "qd4107d\xc3\xa9\n", false, ""},
      {"half a line, then silence", "qd41", false, ""},
  };
  uint32_t id = 1000;
  for (const auto& c : cases) {
    FakeOwner owner(++id, c.bytes, c.close);
    ASSERT_TRUE(owner.Listening()) << c.what;
    const auto start = Clock::now();
    const InstanceOwnerInfo seen = InstanceOwner(id, false);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kOwnerNameTimeoutMs + 500)) << c.what;
    EXPECT_EQ(seen.liveness, OwnerLiveness::Running) << c.what;
    EXPECT_EQ(seen.name, c.name) << c.what;
  }
}

}  // namespace
