#include "server/RpcRecord.h"

#include <algorithm>

namespace scpi {

namespace {

constexpr uint32_t kLastFragment = 0x80000000u;

}  // namespace

bool RecordReader::Feed(std::string_view bytes) {
  size_t i = 0;
  while (!failed_ && i < bytes.size()) {
    if (!inFragment_) {
      mark_[markBytes_++] = static_cast<uint8_t>(bytes[i++]);
      if (markBytes_ < 4) continue;
      markBytes_ = 0;
      const uint32_t mark = uint32_t{mark_[0]} << 24 | uint32_t{mark_[1]} << 16 | uint32_t{mark_[2]} << 8 | mark_[3];
      lastFragment_ = (mark & kLastFragment) != 0;
      fragmentLeft_ = mark & ~kLastFragment;
      // Checked before a byte of it is taken, so that a mark claiming 2 GiB costs nothing.
      if (fragmentLeft_ > maxRecord_ - record_.size()) {
        failed_ = true;
        break;
      }
      inFragment_ = true;
    } else {
      const size_t n = std::min<size_t>(fragmentLeft_, bytes.size() - i);
      record_.append(bytes.substr(i, n));
      i += n;
      fragmentLeft_ -= static_cast<uint32_t>(n);
    }
    if (inFragment_ && fragmentLeft_ == 0) {
      inFragment_ = false;
      if (lastFragment_) {
        records_.push_back(std::move(record_));
        record_.clear();
      }
    }
  }
  return !failed_;
}

std::string FramedRecord(std::string_view message) {
  const uint32_t mark = kLastFragment | static_cast<uint32_t>(message.size());
  std::string out;
  out.reserve(4 + message.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((mark >> shift) & 0xFF);
  out.append(message);
  return out;
}

}  // namespace scpi
