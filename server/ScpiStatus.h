#pragma once

#include <cstdint>
#include <deque>

#include "server/ScpiErrors.h"

namespace scpi {

// The IEEE 488.2 status model of one client: the standard event status register with its enable mask, the service
// request enable mask, the status byte computed from them, and the SCPI error queue.
class Status {
 public:
  // Standard event status register bits.
  static constexpr uint8_t kOperationComplete = 0x01;
  static constexpr uint8_t kQueryError = 0x04;
  static constexpr uint8_t kDeviceError = 0x08;
  static constexpr uint8_t kExecutionError = 0x10;
  static constexpr uint8_t kCommandError = 0x20;
  // Status byte bits.
  static constexpr uint8_t kErrorAvailable = 0x04;
  static constexpr uint8_t kEventSummary = 0x20;
  static constexpr uint8_t kMasterSummary = 0x40;
  // Errors kept; a further error replaces the newest with -350 "Queue overflow".
  static constexpr size_t kQueueLength = 20;

  // Queues `e` and sets the event bit of its class (-1xx command, -2xx execution, -3xx and positive device, -4xx
  // query error).
  void Push(const Error& e);
  // The oldest error, removed; 0 "No error" when there is none.
  Error Pop();
  size_t Count() const { return queue_.size(); }

  // *CLS: the error queue and the event register emptied (the enable masks stay).
  void Clear();
  // *ESR?: the event register, cleared by reading.
  uint8_t ReadEvents();
  void SetEvent(uint8_t bits) { events_ |= bits; }
  uint8_t EventEnable() const { return ese_; }
  void SetEventEnable(uint8_t mask) { ese_ = mask; }
  // Bit 6 is not maskable and is ignored.
  uint8_t ServiceEnable() const { return sre_; }
  void SetServiceEnable(uint8_t mask) { sre_ = mask & static_cast<uint8_t>(~kMasterSummary); }
  // *STB?: error available (bit 2), event summary (bit 5) and master summary (bit 6); reading changes nothing.
  uint8_t StatusByte() const;

 private:
  std::deque<Error> queue_;
  uint8_t events_ = 0;
  uint8_t ese_ = 0;
  uint8_t sre_ = 0;
};

}  // namespace scpi
