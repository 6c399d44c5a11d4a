#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// ONC RPC over TCP sends each message as one record of one or more fragments; each fragment begins with a four-byte
// big-endian mark whose top bit says "last fragment of the record" and whose other 31 bits give its length.
namespace scpi {

// Cuts a TCP byte stream into its records. Bytes come in as the socket delivers them, in pieces of any size.
class RecordReader {
 public:
  // A record (its fragments joined) longer than `maxRecord` bytes stops the reader.
  explicit RecordReader(size_t maxRecord) : maxRecord_(maxRecord) {}

  // Takes the next bytes of the stream. Returns false once a record would grow beyond the limit: the stream cannot
  // be followed past it, and every later call returns false too.
  bool Feed(std::string_view bytes);
  // The records completed so far, oldest first; the caller takes them from the front.
  std::deque<std::string>& Records() { return records_; }
  bool Failed() const { return failed_; }

 private:
  size_t maxRecord_;
  std::deque<std::string> records_;
  std::string record_;    // the fragments of the record being read
  uint8_t mark_[4] = {};  // the mark being read, `markBytes_` of it so far
  size_t markBytes_ = 0;
  uint32_t fragmentLeft_ = 0;  // bytes of the current fragment still to come
  bool lastFragment_ = false;
  bool inFragment_ = false;
  bool failed_ = false;
};

// `message` as one record of one fragment, ready to be sent.
std::string FramedRecord(std::string_view message);

}  // namespace scpi
