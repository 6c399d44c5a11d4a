#include "server/RpcCall.h"

#include <vector>

#include "server/RpcRecord.h"

namespace scpi {

namespace {

constexpr uint32_t kRpcVersion = 2;

XDR Decoder(std::string_view record) {
  XDR xdrs;
  // A decoding stream only reads its buffer.
  xdrmem_create(&xdrs, const_cast<char*>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
  return xdrs;
}

std::string Encode(rpc_msg& msg) {
  const u_long size = xdr_sizeof(reinterpret_cast<xdrproc_t>(xdr_replymsg), &msg);
  std::vector<char> buffer(size);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
  const bool ok = xdr_replymsg(&xdrs, &msg);
  const u_int used = xdr_getpos(&xdrs);
  xdr_destroy(&xdrs);
  // Only a result the XDR routine cannot write (a length beyond its bound) fails here: the client learns so.
  if (!ok) return ErrorReply(msg.rm_xid, SYSTEM_ERR);
  return FramedRecord(std::string_view(buffer.data(), used));
}

rpc_msg Accepted(uint32_t xid, accept_stat stat) {
  rpc_msg msg{};
  msg.rm_xid = xid;
  msg.rm_direction = REPLY;
  msg.rm_reply.rp_stat = MSG_ACCEPTED;
  msg.acpted_rply.ar_verf = _null_auth;
  msg.acpted_rply.ar_stat = stat;
  return msg;
}

}  // namespace

CallRead ReadCallHeader(std::string_view record, RpcCallHeader& header) {
  XDR xdrs = Decoder(record);
  // The first three words alone first: the library's call reader refuses another RPC version without saying which
  // call it was, and that call still deserves its RPC_MISMATCH answer.
  uint32_t xid = 0, direction = 0, version = 0;
  const bool start = xdr_u_int32_t(&xdrs, &xid) && xdr_u_int32_t(&xdrs, &direction) && direction == CALL &&
                     xdr_u_int32_t(&xdrs, &version);
  xdr_destroy(&xdrs);
  if (!start) return CallRead::kNoCall;
  header.xid = xid;
  header.rpcVersion = version;
  if (version != kRpcVersion) return CallRead::kBadVersion;

  // Credentials and verifier land in buffers of their largest size, so the reader allocates nothing.
  char cred[MAX_AUTH_BYTES], verf[MAX_AUTH_BYTES];
  rpc_msg msg{};
  msg.rm_call.cb_cred.oa_base = cred;
  msg.rm_call.cb_verf.oa_base = verf;
  xdrs = Decoder(record);
  const bool ok = xdr_callmsg(&xdrs, &msg);
  header.argsAt = xdr_getpos(&xdrs);
  xdr_destroy(&xdrs);
  if (!ok) return CallRead::kNoCall;
  header.program = static_cast<uint32_t>(msg.rm_call.cb_prog);
  header.version = static_cast<uint32_t>(msg.rm_call.cb_vers);
  header.procedure = static_cast<uint32_t>(msg.rm_call.cb_proc);
  return CallRead::kCall;
}

bool ReadArgs(std::string_view record, const RpcCallHeader& header, xdrproc_t proc, void* args) {
  if (header.argsAt > record.size()) return false;
  XDR xdrs = Decoder(record.substr(header.argsAt));
  const bool ok = proc(&xdrs, args);
  xdr_destroy(&xdrs);
  return ok;
}

void FreeArgs(xdrproc_t proc, void* args) { xdr_free(proc, static_cast<char*>(args)); }

std::string SuccessReply(uint32_t xid, xdrproc_t proc, const void* result) {
  rpc_msg msg = Accepted(xid, SUCCESS);
  msg.acpted_rply.ar_results.where = static_cast<caddr_t>(const_cast<void*>(result));
  // xdr_void takes no arguments; the generic function pointer type lets it stand for a routine that takes them.
  msg.acpted_rply.ar_results.proc = proc ? proc : reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
  return Encode(msg);
}

std::string ErrorReply(uint32_t xid, accept_stat stat, uint32_t lowVersion, uint32_t highVersion) {
  rpc_msg msg = Accepted(xid, stat);
  if (stat == PROG_MISMATCH) {
    msg.acpted_rply.ar_vers.low = lowVersion;
    msg.acpted_rply.ar_vers.high = highVersion;
  }
  return Encode(msg);
}

std::string RpcMismatchReply(uint32_t xid) {
  rpc_msg msg{};
  msg.rm_xid = xid;
  msg.rm_direction = REPLY;
  msg.rm_reply.rp_stat = MSG_DENIED;
  msg.rjcted_rply.rj_stat = RPC_MISMATCH;
  msg.rjcted_rply.rj_vers.low = kRpcVersion;
  msg.rjcted_rply.rj_vers.high = kRpcVersion;
  return Encode(msg);
}

}  // namespace scpi
