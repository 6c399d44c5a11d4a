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

void StatusRegister::Update(uint16_t now) {
  const auto rose = static_cast<uint16_t>(now & ~condition);
  const auto fell = static_cast<uint16_t>(condition & ~now);
  event |= static_cast<uint16_t>((rose & positive) | (fell & negative));
  condition = now;
}

uint16_t StatusRegister::ReadEvent() {
  const uint16_t e = event;
  event = 0;
  return e;
}

void StatusRegister::Preset() {
  enable = 0;
  positive = kAll;
  negative = 0;
}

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
  operation.event = 0;
  questionable.event = 0;
}

uint8_t Status::ReadEvents() {
  const uint8_t e = events_;
  events_ = 0;
  return e;
}

uint8_t Status::StatusByte() const {
  uint8_t stb = 0;
  if (!queue_.empty()) stb |= kErrorAvailable;
  if (questionable.Summary()) stb |= kQuestionableSummary;
  if (outputQueued_) stb |= kMessageAvailable;
  if (operation.Summary()) stb |= kOperationSummary;
  if (events_ & ese_) stb |= kEventSummary;
  if (stb & sre_) stb |= kMasterSummary;
  return stb;
}

}  // namespace scpi
