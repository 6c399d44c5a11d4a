#include "server/ScpiStatus.h"

namespace scpi {

namespace {

uint8_t EventBitOf(int code) {
  if (code <= -100 && code > -200) return Status::kCommandError;
  if (code <= -200 && code > -300) return Status::kExecutionError;
  if (code <= -400 && code > -500) return Status::kQueryError;
  return Status::kDeviceError;
}

}  // namespace

void Status::Push(const Error& e) {
  if (e.code == kNoError) return;
  events_ |= EventBitOf(e.code);
  if (queue_.size() < kQueueLength) {
    queue_.push_back(e);
    return;
  }
  queue_.back() = Error{kQueueOverflow, {}};
}

Error Status::Pop() {
  if (queue_.empty()) return Error{};
  Error e = queue_.front();
  queue_.pop_front();
  return e;
}

void Status::Clear() {
  queue_.clear();
  events_ = 0;
}

uint8_t Status::ReadEvents() {
  const uint8_t e = events_;
  events_ = 0;
  return e;
}

uint8_t Status::StatusByte() const {
  uint8_t stb = 0;
  if (!queue_.empty()) stb |= kErrorAvailable;
  if (events_ & ese_) stb |= kEventSummary;
  if (stb & sre_) stb |= kMasterSummary;
  return stb;
}

}  // namespace scpi
