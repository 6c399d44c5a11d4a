#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/ScpiStatus.h"

// The instrument as a VXI-11 network instrument: the procedures of the core channel (links, write, read, status
// byte, clear, locks) and of the abort channel, on RPC call records, with no sockets of its own.
namespace scpi {

// Carries out one program message for a link with its own status; returns the answers of its queries joined, or
// nothing (the instrument's Execute: every link shares the raw socket's command dispatch).
using ExecuteMessage = std::function<std::optional<std::string>(std::string_view message, Status& status)>;

struct Vxi11Limits {
  size_t maxLinks = 32;              // further create_link calls fail with "out of resources"
  uint32_t maxRecvSize = 64 * 1024;  // the most one device_write takes, in bytes (told to the client; at most the
                                     // bound vxi11.x gives its data)
  size_t maxMessage = 64 * 1024;     // a longer program message is dropped whole with -363, as on the raw socket
  uint16_t abortPort = 0;            // the abort channel's port, told to the client by create_link
};

// The VXI-11 error numbers this device answers with.
enum Vxi11Error : int32_t {
  kVxiNoError = 0,
  kVxiSyntaxError = 1,
  kVxiDeviceNotAccessible = 3,
  kVxiInvalidLink = 4,
  kVxiParameterError = 5,
  kVxiChannelNotEstablished = 6,
  kVxiNotSupported = 8,
  kVxiOutOfResources = 9,
  kVxiDeviceLocked = 11,
  kVxiNoLockHeld = 12,
  kVxiIoTimeout = 15,
  kVxiAbort = 23,
};

enum class Vxi11Channel { kCore, kAbort };

// A call that waits: for output to read, or for another link's lock.
struct Vxi11Wait {
  std::chrono::milliseconds time;  // the call's own time-out
  bool forLock = false;
};

// What became of a call.
struct Vxi11Outcome {
  // The reply record to send, framed; empty when the call waits, or when the record was no call to answer.
  std::string reply;
  // Set when the call waits. Handle the same record again when Generation() moves on, and with `expired` once the
  // time has passed since it began waiting for this (it is then answered, with a time-out). A call that waited for
  // a lock may go on to wait for output: the time starts again then.
  std::optional<Vxi11Wait> wait;
};

class Vxi11Device {
 public:
  Vxi11Device(ExecuteMessage execute, Vxi11Limits limits);

  // Carries out the call in `record` (one RPC record) that came on `connection`, an id the caller gives each
  // connection. A call that waits changes nothing until it is answered. Core calls reach only the links their own
  // connection created; the abort channel reaches any link.
  Vxi11Outcome Handle(Vxi11Channel channel, uint64_t connection, std::string_view record, bool expired);
  // The connection is gone: its links are destroyed and their lock released.
  void Drop(uint64_t connection);
  // Moves on at every change a waiting call may wait for: output queued, a lock released, an abort, a link gone.
  uint64_t Generation() const { return generation_; }
  size_t Links() const { return links_.size(); }

  // Device names create_link accepts (any case).
  static constexpr const char* kDeviceName = "inst0";

 private:
  struct Link {
    uint64_t connection = 0;
    Status status;
    std::string input;               // the program message being written
    bool discarding = false;         // the rest of an over-long message is being dropped
    std::deque<std::string> output;  // response messages, each ending in a newline; reads take the front one
    size_t outputRead = 0;           // bytes of output.front() already read
    bool waiting = false;            // a call of this link waits
    bool aborted = false;            // device_abort came for that waiting call
  };
  struct Call;

  void Dispatch(Call& call);
  void CreateLink(Call& call);
  void Write(Call& call);
  void Read(Call& call);
  void ReadStb(Call& call);
  void Generic(Call& call);
  void Lock(Call& call);
  void Unlock(Call& call);
  void DestroyLink(Call& call);
  void Abort(Call& call);
  void Unsupported(Call& call);

  // The link a call names, or nothing (the call is then answered kVxiInvalidLink).
  Link* Find(Call& call, int32_t lid);
  // Whether a call on `lid` may go on now: -1; -2 when it was set to wait for the lock; else the error to answer.
  int32_t Admit(Call& call, int32_t lid, Link& link, long flags, unsigned long lockTimeout);
  // The link a call's parameters name, found and admitted past its lock; nothing when the call ends here: the error
  // is then set in `r`, and `answer` says whether the reply goes now (false: it waits for the lock).
  template <class Parms, class Resp>
  Link* Enter(Call& call, const Parms& p, Resp& r, bool& answer);
  void Take(Link& link, std::string_view bytes, bool end);
  void Execute(Link& link, std::string_view message);
  void Forget(int32_t lid);

  ExecuteMessage execute_;
  Vxi11Limits limits_;
  std::map<int32_t, Link> links_;
  int32_t nextLid_ = 1;
  std::optional<int32_t> lockHolder_;
  uint64_t generation_ = 0;
};

}  // namespace scpi
