#pragma once

#include <cstdint>
#include <string>

// Every front end that claims a board (a copy of the program, a run of qd4107ctl) listens on a Unix socket named
// after the identity it writes as the board's host ID, in the user's run-time folder (UserRuntimeFolder). Whoever
// finds a board owned can so tell a running owner from one that ended without letting go.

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

// A front end's listening end for as long as it holds a board: the socket of identity `id` in the user's run-time
// folder, removed again on destruction. Nobody is served through it; a connection only tells that the owner runs.
// The program's InstanceServer also answers requests on it.
class InstanceListener {
 public:
  explicit InstanceListener(uint32_t id);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  bool Listening() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

enum class OwnerLiveness {
  Running,     // a front end listens under the identity
  NotRunning,  // nobody does: its socket refuses, or is gone while every owner is known to be this user's
  Unknown,     // no socket, and the owner may be another user's or another machine's: left alone
};
// Whether the owner with identity `id` still runs. `ownersLocal`: every identity on the boards is one of this
// user's on this machine (the shared simulated boards), so a missing socket means an owner that has ended.
OwnerLiveness InstanceLiveness(uint32_t id, bool ownersLocal);
