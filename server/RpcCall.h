#pragma once

// ONC RPC calls and replies in one record each, read and written with the RPC library's XDR routines. Included only
// by the RPC sources: the library's headers define many short macro and enum names.
#include <rpc/rpc.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace scpi {

// The header of one call.
struct RpcCallHeader {
  uint32_t xid = 0;
  uint32_t rpcVersion = 0;
  uint32_t program = 0;
  uint32_t version = 0;
  uint32_t procedure = 0;
  size_t argsAt = 0;  // where the procedure's arguments begin in the record, in bytes
};

enum class CallRead {
  kCall,        // a call of RPC version 2 with its header read
  kBadVersion,  // a call of another RPC version: `xid` is read, the answer is RpcMismatchReply
  kNoCall,      // a reply, or bytes that do not read as a call: nothing to answer
};

// Reads the call header of `record` (xdr_callmsg; credentials of any flavour are read and ignored).
CallRead ReadCallHeader(std::string_view record, RpcCallHeader& header);

// Decodes the procedure's arguments into `args` with the XDR routine `proc`. Returns false when they do not read
// (the answer is GARBAGE_ARGS). Whatever was decoded is freed by FreeArgs, also after a failure.
bool ReadArgs(std::string_view record, const RpcCallHeader& header, xdrproc_t proc, void* args);
void FreeArgs(xdrproc_t proc, void* args);

// Reply records, framed for TCP. SuccessReply encodes `result` with `proc` (nullptr: a procedure without a result).
std::string SuccessReply(uint32_t xid, xdrproc_t proc, const void* result);
// PROG_UNAVAIL, PROC_UNAVAIL, GARBAGE_ARGS or SYSTEM_ERR; PROG_MISMATCH with the versions served.
std::string ErrorReply(uint32_t xid, accept_stat stat, uint32_t lowVersion = 0, uint32_t highVersion = 0);
// The call was of an RPC version other than 2.
std::string RpcMismatchReply(uint32_t xid);

// The XDR routine of a generated type, as the library's routines take it.
template <typename T>
xdrproc_t XdrProc(bool_t (*proc)(XDR*, T*)) {
  return reinterpret_cast<xdrproc_t>(proc);
}

}  // namespace scpi
