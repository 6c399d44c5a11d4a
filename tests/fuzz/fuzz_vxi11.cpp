// The VXI-11 link's reading of what a client sends: any bytes on a TCP stream are cut into RPC records and carried
// out as calls (create_link, writes, reads, locks, aborts, anything else) without harm; every answer is one framed
// reply to the call it answers, the links stay within their limit, and a connection's end takes its links along.
// The first byte chooses how the stream arrives (piece size) and whether waiting calls time out.

#include <string>
#include <string_view>

#include "server/RpcRecord.h"
#include "server/Vxi11Device.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

constexpr size_t kMaxRecord = 64 * 1024 + 4096;

// The instrument stands in with an answer for a query and an error for a message that is too long.
std::optional<std::string> Execute(std::string_view message, scpi::Status& status) {
  if (message.size() > 200) status.Push({scpi::kExecutionError, {}});
  if (message.find('?') == std::string_view::npos) return std::nullopt;
  return std::string(message.substr(0, 16));
}

uint32_t Word(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

void CheckReply(const std::string& reply, std::string_view call) {
  if (reply.empty()) return;
  FUZZ_CHECK(reply.size() >= 4 + 12);
  // One last fragment holding the whole reply, which answers this call's transaction id.
  FUZZ_CHECK(Word(reply, 0) == (0x80000000u | static_cast<uint32_t>(reply.size() - 4)));
  FUZZ_CHECK(call.size() >= 4 && Word(reply, 4) == Word(call, 0));
  FUZZ_CHECK(Word(reply, 8) == 1);  // a reply
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const size_t piece = 1 + (mode & 0x3F);
  const bool expire = (mode & 0x40) != 0;
  const auto channel = (mode & 0x80) ? scpi::Vxi11Channel::kAbort : scpi::Vxi11Channel::kCore;
  const std::string stream = in.Rest();

  scpi::Vxi11Limits limits;
  limits.maxLinks = 4;
  scpi::Vxi11Device device(Execute, limits);
  scpi::RecordReader reader(kMaxRecord);
  for (size_t at = 0; at < stream.size(); at += piece) {
    if (!reader.Feed(std::string_view(stream).substr(at, piece))) break;
    auto& records = reader.Records();
    while (!records.empty()) {
      FUZZ_CHECK(records.front().size() <= kMaxRecord);
      // A call that waits is looked at again, as the server does when the device changes, then times out.
      scpi::Vxi11Outcome outcome = device.Handle(channel, 1, records.front(), false);
      if (outcome.wait) outcome = device.Handle(channel, 1, records.front(), expire);
      if (outcome.wait) outcome = device.Handle(channel, 1, records.front(), true);
      FUZZ_CHECK(!outcome.wait);
      CheckReply(outcome.reply, records.front());
      FUZZ_CHECK(device.Links() <= limits.maxLinks);
      records.pop_front();
    }
  }
  device.Drop(1);
  FUZZ_CHECK(device.Links() == 0);
  return 0;
}
