#include "server/Vxi11Device.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "server/RpcCall.h"
#include "server/ScpiErrors.h"
#include "server/vxi11.h"

namespace scpi {

namespace {

constexpr uint32_t kCoreProgram = 0x0607AF;
constexpr uint32_t kAbortProgram = 0x0607B0;
constexpr uint32_t kProgramVersion = 1;

// Procedure numbers (the generated header names them too, as macros).
enum Procedure : uint32_t {
  kNull = 0,
  kAbortProc = 1,
  kCreateLink = 10,
  kWrite = 11,
  kRead = 12,
  kReadStb = 13,
  kTrigger = 14,
  kClear = 15,
  kRemote = 16,
  kLocal = 17,
  kLock = 18,
  kUnlock = 19,
  kEnableSrq = 20,
  kDocmd = 22,
  kDestroyLink = 23,
  kCreateIntrChan = 25,
  kDestroyIntrChan = 26,
};

// Operation flags and read reasons.
constexpr long kFlagWaitLock = 0x01;
constexpr long kFlagEnd = 0x08;
constexpr long kFlagTermChar = 0x80;
constexpr long kReasonRequestCount = 0x01;
constexpr long kReasonTermChar = 0x02;
constexpr long kReasonEnd = 0x04;

// The status byte's message-available bit (IEEE 488.2).
constexpr uint8_t kMessageAvailable = 0x10;

// What Gate decides besides an error to answer with.
constexpr int32_t kProceed = -1;
constexpr int32_t kWaiting = -2;

std::chrono::milliseconds Millis(unsigned long ms) { return std::chrono::milliseconds(ms); }

bool SameName(const char* a, std::string_view b) {
  if (!a) return false;
  const std::string_view s(a);
  return s.size() == b.size() && std::equal(s.begin(), s.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

struct Vxi11Device::Call {
  Vxi11Channel channel;
  uint64_t connection;
  std::string_view record;
  bool expired;
  RpcCallHeader header;
  Vxi11Outcome outcome;

  // Decodes the arguments, lets `body` fill the result and answers with it, unless `body` returns false (the call
  // waits: outcome.wait is set).
  template <typename Args, typename Result, typename Body>
  void Serve(bool_t (*argProc)(XDR*, Args*), bool_t (*resultProc)(XDR*, Result*), Body&& body) {
    Args args{};
    if (!ReadArgs(record, header, XdrProc(argProc), &args)) {
      outcome.reply = ErrorReply(header.xid, GARBAGE_ARGS);
    } else {
      Result result{};
      if (body(args, result)) outcome.reply = SuccessReply(header.xid, XdrProc(resultProc), &result);
    }
    FreeArgs(XdrProc(argProc), &args);
  }
  void Wait(unsigned long ms, bool forLock) { outcome.wait = Vxi11Wait{Millis(ms), forLock}; }
};

Vxi11Device::Vxi11Device(ExecuteMessage execute, Vxi11Limits limits) : execute_(std::move(execute)), limits_(limits) {}

Vxi11Outcome Vxi11Device::Handle(Vxi11Channel channel, uint64_t connection, std::string_view record, bool expired) {
  Call call{channel, connection, record, expired, {}, {}};
  switch (ReadCallHeader(record, call.header)) {
    case CallRead::kNoCall:
      return {};
    case CallRead::kBadVersion:
      return {RpcMismatchReply(call.header.xid), std::nullopt};
    case CallRead::kCall:
      break;
  }
  const uint32_t program = channel == Vxi11Channel::kCore ? kCoreProgram : kAbortProgram;
  if (call.header.program != program) return {ErrorReply(call.header.xid, PROG_UNAVAIL), std::nullopt};
  if (call.header.version != kProgramVersion)
    return {ErrorReply(call.header.xid, PROG_MISMATCH, kProgramVersion, kProgramVersion), std::nullopt};
  if (call.header.procedure == kNull) return {SuccessReply(call.header.xid, nullptr, nullptr), std::nullopt};
  Dispatch(call);
  return std::move(call.outcome);
}

void Vxi11Device::Dispatch(Call& call) {
  if (call.channel == Vxi11Channel::kAbort) {
    if (call.header.procedure == kAbortProc)
      Abort(call);
    else
      call.outcome.reply = ErrorReply(call.header.xid, PROC_UNAVAIL);
    return;
  }
  switch (call.header.procedure) {
    case kCreateLink:
      return CreateLink(call);
    case kWrite:
      return Write(call);
    case kRead:
      return Read(call);
    case kReadStb:
      return ReadStb(call);
    case kTrigger:
    case kClear:
    case kRemote:
    case kLocal:
      return Generic(call);
    case kLock:
      return Lock(call);
    case kUnlock:
      return Unlock(call);
    case kDestroyLink:
      return DestroyLink(call);
    case kEnableSrq:
    case kDocmd:
    case kCreateIntrChan:
    case kDestroyIntrChan:
      return Unsupported(call);
    default:
      call.outcome.reply = ErrorReply(call.header.xid, PROC_UNAVAIL);
  }
}

Vxi11Device::Link* Vxi11Device::Find(Call& call, int32_t lid) {
  const auto it = links_.find(lid);
  if (it == links_.end()) return nullptr;
  if (call.channel == Vxi11Channel::kCore && it->second.connection != call.connection) return nullptr;
  return &it->second;
}

// An abort answers the waiting call it came for; another link's lock holds the call off for the lock time-out when
// it asks to wait for locks, and refuses it at once otherwise.
int32_t Vxi11Device::Admit(Call& call, int32_t lid, Link& link, long flags, unsigned long lockTimeout) {
  if (link.aborted) {
    link.aborted = link.waiting = false;
    return kVxiAbort;
  }
  if (lockHolder_ && *lockHolder_ != lid) {
    if ((flags & kFlagWaitLock) && lockTimeout > 0 && !call.expired) {
      link.waiting = true;
      call.Wait(lockTimeout, true);
      return kWaiting;
    }
    link.waiting = false;
    return kVxiDeviceLocked;
  }
  return kProceed;
}

void Vxi11Device::CreateLink(Call& call) {
  call.Serve(xdr_Create_LinkParms, xdr_Create_LinkResp, [&](Create_LinkParms& p, Create_LinkResp& r) {
    r.maxRecvSize = limits_.maxRecvSize;
    r.abortPort = limits_.abortPort;
    if (!SameName(p.device, kDeviceName)) {
      r.error = kVxiDeviceNotAccessible;
      return true;
    }
    if (links_.size() >= limits_.maxLinks) {
      r.error = kVxiOutOfResources;
      return true;
    }
    if (p.lockDevice && lockHolder_) {
      if (p.lock_timeout > 0 && !call.expired) {
        call.Wait(p.lock_timeout, true);
        return false;
      }
      r.error = kVxiDeviceLocked;
      return true;
    }
    while (links_.count(nextLid_)) nextLid_ = nextLid_ == INT32_MAX ? 1 : nextLid_ + 1;
    const int32_t lid = nextLid_;
    nextLid_ = nextLid_ == INT32_MAX ? 1 : nextLid_ + 1;
    links_[lid].connection = call.connection;
    if (p.lockDevice) lockHolder_ = lid;
    r.lid = lid;
    return true;
  });
}

template <class Parms, class Resp>
Vxi11Device::Link* Vxi11Device::Enter(Call& call, const Parms& p, Resp& r, bool& answer) {
  const auto lid = static_cast<int32_t>(p.lid);
  Link* link = Find(call, lid);
  answer = true;
  if (!link) {
    r.error = kVxiInvalidLink;
    return nullptr;
  }
  if (const int32_t gate = Admit(call, lid, *link, p.flags, p.lock_timeout); gate != kProceed) {
    r.error = gate;
    answer = gate != kWaiting;
    return nullptr;
  }
  return link;
}

void Vxi11Device::Write(Call& call) {
  call.Serve(xdr_Device_WriteParms, xdr_Device_WriteResp, [&](Device_WriteParms& p, Device_WriteResp& r) {
    bool answer = true;
    Link* link = Enter(call, p, r, answer);
    if (!link) return answer;
    const size_t taken = std::min<size_t>(p.data.data_len, limits_.maxRecvSize);
    // The end of the message is where the client says it is, and only once all of it was taken.
    Take(*link, std::string_view(p.data.data_val ? p.data.data_val : "", taken),
         (p.flags & kFlagEnd) && taken == p.data.data_len);
    r.size = taken;
    return true;
  });
}

void Vxi11Device::Read(Call& call) {
  std::string data;
  call.Serve(xdr_Device_ReadParms, xdr_Device_ReadResp, [&](Device_ReadParms& p, Device_ReadResp& r) {
    bool answer = true;
    Link* link = Enter(call, p, r, answer);
    if (!link) return answer;
    if (link->output.empty()) {
      if (!call.expired && p.io_timeout > 0) {
        link->waiting = true;
        call.Wait(p.io_timeout, false);
        return false;
      }
      // IEEE 488.2: a read with no response to give is an unterminated query.
      link->waiting = false;
      link->status.Push({kQueryUnterminated, {}});
      r.error = kVxiIoTimeout;
      return true;
    }
    link->waiting = false;
    const std::string& message = link->output.front();
    size_t n = std::min<size_t>(p.requestSize, message.size() - link->outputRead);
    if (p.flags & kFlagTermChar) {
      const size_t at = message.find(p.termChar, link->outputRead);
      if (at != std::string::npos && at < link->outputRead + n) {
        n = at - link->outputRead + 1;
        r.reason |= kReasonTermChar;
      }
    }
    data = message.substr(link->outputRead, n);
    link->outputRead += n;
    if (link->outputRead == message.size()) {
      r.reason |= kReasonEnd;
      link->output.pop_front();
      link->outputRead = 0;
    } else if (!(r.reason & kReasonTermChar)) {
      r.reason |= kReasonRequestCount;
    }
    r.data.data_len = static_cast<u_int>(data.size());
    r.data.data_val = data.data();
    return true;
  });
}

void Vxi11Device::ReadStb(Call& call) {
  call.Serve(xdr_Device_GenericParms, xdr_Device_ReadStbResp, [&](Device_GenericParms& p, Device_ReadStbResp& r) {
    bool answer = true;
    Link* link = Enter(call, p, r, answer);
    if (!link) return answer;
    uint8_t stb = link->status.StatusByte();
    if (!link->output.empty()) stb |= kMessageAvailable;
    if (stb & link->status.ServiceEnable()) stb |= Status::kMasterSummary;
    r.stb = stb;
    return true;
  });
}

// device_trigger, device_clear, device_remote and device_local. The board has no trigger input and no front panel
// to lock out: a trigger is not supported, remote and local are accepted and change nothing.
void Vxi11Device::Generic(Call& call) {
  const uint32_t procedure = call.header.procedure;
  call.Serve(xdr_Device_GenericParms, xdr_Device_Error, [&](Device_GenericParms& p, Device_Error& r) {
    bool answer = true;
    Link* link = Enter(call, p, r, answer);
    if (!link) return answer;
    if (procedure == kTrigger) {
      r.error = kVxiNotSupported;
    } else if (procedure == kClear) {
      // Device clear: the link's input and unread output go; its status and error queue stay (IEEE 488.2).
      link->input.clear();
      link->discarding = false;
      link->output.clear();
      link->outputRead = 0;
      ++generation_;
    }
    return true;
  });
}

void Vxi11Device::Lock(Call& call) {
  call.Serve(xdr_Device_LockParms, xdr_Device_Error, [&](Device_LockParms& p, Device_Error& r) {
    bool answer = true;
    Link* link = Enter(call, p, r, answer);
    if (!link) return answer;
    lockHolder_ = static_cast<int32_t>(p.lid);
    return true;
  });
}

void Vxi11Device::Unlock(Call& call) {
  call.Serve(xdr_Device_Link, xdr_Device_Error, [&](Device_Link& lidArg, Device_Error& r) {
    const auto lid = static_cast<int32_t>(lidArg);
    if (!Find(call, lid)) {
      r.error = kVxiInvalidLink;
    } else if (lockHolder_ != lid) {
      r.error = kVxiNoLockHeld;
    } else {
      lockHolder_.reset();
      ++generation_;
    }
    return true;
  });
}

void Vxi11Device::DestroyLink(Call& call) {
  call.Serve(xdr_Device_Link, xdr_Device_Error, [&](Device_Link& lidArg, Device_Error& r) {
    const auto lid = static_cast<int32_t>(lidArg);
    if (!Find(call, lid))
      r.error = kVxiInvalidLink;
    else
      Forget(lid);
    return true;
  });
}

// The abort channel: the call its link is waiting in ends with "abort". Nothing else runs long enough to abort.
void Vxi11Device::Abort(Call& call) {
  call.Serve(xdr_Device_Link, xdr_Device_Error, [&](Device_Link& lidArg, Device_Error& r) {
    Link* link = Find(call, static_cast<int32_t>(lidArg));
    if (!link) {
      r.error = kVxiInvalidLink;
    } else if (link->waiting) {
      link->aborted = true;
      ++generation_;
    }
    return true;
  });
}

// No service requests (interrupt channel) and no gateway commands: the arguments are still read, so that a garbled
// call is told so.
void Vxi11Device::Unsupported(Call& call) {
  const uint32_t procedure = call.header.procedure;
  const int32_t error = procedure == kDestroyIntrChan ? kVxiChannelNotEstablished : kVxiNotSupported;
  auto answer = [&](auto&, auto& r) {
    r.error = error;
    return true;
  };
  if (procedure == kEnableSrq)
    call.Serve(xdr_Device_EnableSrqParms, xdr_Device_Error, answer);
  else if (procedure == kDocmd)
    call.Serve(xdr_Device_DocmdParms, xdr_Device_DocmdResp, answer);
  else if (procedure == kCreateIntrChan)
    call.Serve(xdr_Device_RemoteFunc, xdr_Device_Error, answer);
  else {
    const Device_Error result{error};
    call.outcome.reply = SuccessReply(call.header.xid, XdrProc(xdr_Device_Error), &result);
  }
}

void Vxi11Device::Take(Link& link, std::string_view bytes, bool end) {
  for (const char c : bytes) {
    if (c == '\n') {
      if (!link.discarding) Execute(link, link.input);
      link.discarding = false;
      link.input.clear();
      continue;
    }
    if (link.discarding) continue;
    if (link.input.size() >= limits_.maxMessage) {
      link.status.Push({kInputBufferOverrun, "a message is at most " + std::to_string(limits_.maxMessage) + " bytes"});
      link.discarding = true;
      link.input.clear();
      continue;
    }
    link.input += c;
  }
  if (end) {
    if (!link.discarding && !link.input.empty()) Execute(link, link.input);
    link.discarding = false;
    link.input.clear();
  }
}

void Vxi11Device::Execute(Link& link, std::string_view message) {
  if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
  // IEEE 488.2: a new message while a response waits unread interrupts that response. It also keeps a client that
  // writes queries and never reads from making the server hold more than one message's answers.
  if (!link.output.empty()) {
    link.output.clear();
    link.outputRead = 0;
    link.status.Push({kQueryInterrupted, {}});
  }
  if (const auto answer = execute_(message, link.status)) {
    link.output.push_back(*answer + "\n");
    ++generation_;
  }
}

void Vxi11Device::Forget(int32_t lid) {
  if (lockHolder_ == lid) lockHolder_.reset();
  links_.erase(lid);
  ++generation_;
}

void Vxi11Device::Drop(uint64_t connection) {
  std::vector<int32_t> gone;
  for (const auto& [lid, link] : links_)
    if (link.connection == connection) gone.push_back(lid);
  for (const int32_t lid : gone) Forget(lid);
}

}  // namespace scpi
