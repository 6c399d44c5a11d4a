#pragma once

#include <cstdint>
#include <deque>

#include "server/ScpiErrors.h"

namespace scpi {

// A SCPI status register (OPERation, QUEStionable): the condition as the instrument last found it, the transition
// filters that decide which changes of it are latched, the latched events and the enable mask of the summary bit.
struct StatusRegister {
  static constexpr uint16_t kAll = 0x7FFF;  // bit 15 is never used

  uint16_t condition = 0;
  uint16_t positive = kAll;  // PTRansition: a 0 -> 1 change of these bits is latched
  uint16_t negative = 0;     // NTRansition: a 1 -> 0 change of these bits is latched
  uint16_t event = 0;
  uint16_t enable = 0;

  // The instrument's present condition: the changes the filters let through are latched as events.
  void Update(uint16_t now);
  // EVENt?: the events, cleared by reading.
  uint16_t ReadEvent();
  bool Summary() const { return (event & enable) != 0; }
  // STATus:PRESet: the enable mask cleared, the filters to rising edges only (events stay).
  void Preset();
};

// The IEEE 488.2 status model of one client: the standard event status register with its enable mask, the SCPI
// OPERation and QUEStionable registers, the service request enable mask, the status byte computed from them, and the
// SCPI error queue.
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
  static constexpr uint8_t kQuestionableSummary = 0x08;
  static constexpr uint8_t kMessageAvailable = 0x10;
  static constexpr uint8_t kEventSummary = 0x20;
  static constexpr uint8_t kMasterSummary = 0x40;
  static constexpr uint8_t kOperationSummary = 0x80;
  // OPERation bits.
  static constexpr uint16_t kSweeping = 1 << 3;
  static constexpr uint16_t kWaitingForTrigger = 1 << 5;
  // QUEStionable bits.
  static constexpr uint16_t kFrequencyQuestionable = 1 << 5;  // the PLL is in use and not locked
  // Errors kept; a further error replaces the newest with -350 "Queue overflow".
  static constexpr size_t kQueueLength = 20;

  // Queues `e` and sets the event bit of its class (-1xx command, -2xx execution, -3xx and positive device, -4xx
  // query error).
  void Push(const Error& e);
  // The oldest error, removed; 0 "No error" when there is none.
  Error Pop();
  size_t Count() const { return queue_.size(); }

  // *CLS: the error queue and every event register emptied (the enable masks and filters stay).
  void Clear();
  // *ESR?: the event register, cleared by reading.
  uint8_t ReadEvents();
  void SetEvent(uint8_t bits) { events_ |= bits; }
  uint8_t EventEnable() const { return ese_; }
  void SetEventEnable(uint8_t mask) { ese_ = mask; }
  // Bit 6 is not maskable and is ignored.
  uint8_t ServiceEnable() const { return sre_; }
  void SetServiceEnable(uint8_t mask) { sre_ = mask & static_cast<uint8_t>(~kMasterSummary); }
  // Whether an answer waits in the output queue, not yet taken by the client (the message available bit).
  bool OutputQueued() const { return outputQueued_; }
  void SetOutputQueued(bool queued) { outputQueued_ = queued; }
  // *STB?: error available (bit 2), QUEStionable summary (3), message available (4), event summary (5), master
  // summary (6), OPERation summary (7); reading changes nothing.
  uint8_t StatusByte() const;

  StatusRegister operation;
  StatusRegister questionable;

 private:
  std::deque<Error> queue_;
  uint8_t events_ = 0;
  uint8_t ese_ = 0;
  uint8_t sre_ = 0;
  bool outputQueued_ = false;
};

}  // namespace scpi
