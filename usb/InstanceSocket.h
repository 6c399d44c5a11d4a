#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Every front end that claims a board (a copy of the program, a run of qd4107ctl, the instrument server) listens on
// a Unix socket named after the identity it writes as the board's host ID, in the user's run-time folder
// (UserRuntimeFolder). Whoever finds a board owned can so tell a running owner from one that ended without letting
// go. On every connection the owner first sends its name, one line ("qd4107d\n"), so that a list of boards can say
// what holds each one; the line is the other process's input to whoever reads it (InstanceOwner bounds it).

// "qd4107-instance-<id>": the socket's file name.
std::string InstanceSocketFileName(uint32_t id);
// The socket's path in the user's run-time folder; empty without one.
std::string InstanceSocketPath(uint32_t id);

// A socket connected to the front end listening at `path`; -1 when none listens there (errno tells why). Never
// blocks.
int ConnectToInstance(const std::string& path);

// A listening socket at `path` that only this user may connect to (a socket left there by a front end that ended
// abnormally is taken over, a live one never), or -1.
int ListenAsInstance(const std::string& path);

// The longest owner name passed on, in characters.
inline constexpr size_t kMaxOwnerName = 32;
// How long a reader waits for an owner's name, in milliseconds.
inline constexpr int kOwnerNameTimeoutMs = 250;

// The line an owner called `name` sends on each connection: the name, printable ASCII only, at most kMaxOwnerName
// characters, then a line end.
std::string OwnerGreeting(const std::string& name);

// A non-zero identity at whose socket nobody answers (no front end of this user's runs under it).
uint32_t UnusedInstanceIdentity();

// A front end's listening end for as long as it holds a board: the socket of identity `id` in the user's run-time
// folder, removed again on destruction. A thread of its own greets each connection with `name` (OwnerGreeting), so
// that the name is told at once even while the front end itself waits, for instance for the shared simulated
// boards' lock that the process asking holds. With `onRequest`, a connection of this user's may then send one line
// (at most kMaxInstanceRequest characters, within kInstanceRequestTimeoutMs), handed to `onRequest` without its line
// end, on the listener's thread; without it every connection is closed once greeted.
inline constexpr size_t kMaxInstanceRequest = 64;
inline constexpr int kInstanceRequestTimeoutMs = 1000;
class InstanceListener {
 public:
  using RequestHandler = std::function<void(const std::string& request)>;
  InstanceListener(uint32_t id, const std::string& name, RequestHandler onRequest = {});
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  bool Listening() const { return fd_ >= 0; }

 private:
  struct Pending;
  void Serve();
  void AcceptAll(std::vector<Pending>& pending);
  // Reads what `c` sent; true when it is done with (its request handed on, too long, or closed).
  bool ReadRequest(Pending& c);

  std::string path_;
  std::string greeting_;
  RequestHandler onRequest_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};  // a pipe: writing to it ends the thread
  std::thread thread_;
};

enum class OwnerLiveness {
  Running,     // a front end listens under the identity
  NotRunning,  // nobody does: its socket refuses, or is gone while every owner is known to be this user's
  Unknown,     // no socket, and the owner may be another user's or another machine's: left alone
};
// Whether the owner with identity `id` still runs. `ownersLocal`: every identity on the boards is one of this
// user's on this machine (the shared simulated boards), so a missing socket means an owner that has ended.
OwnerLiveness InstanceLiveness(uint32_t id, bool ownersLocal);

struct InstanceOwnerInfo {
  OwnerLiveness liveness = OwnerLiveness::Unknown;
  std::string name;  // the name a running owner sent; empty when it sent none in time or one that is no name
};
// InstanceLiveness and, for a running owner, its name, over the one connection. Waits at most kOwnerNameTimeoutMs
// for the name and reads at most a line of kMaxOwnerName characters (a longer one is cut there); a line with a
// byte that is not printable ASCII is no name.
InstanceOwnerInfo InstanceOwner(uint32_t id, bool ownersLocal);
