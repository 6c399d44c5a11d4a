#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/SimChip.h"
#include "sim/SimTransfer.h"
#include "usb/UsbBackend.h"

class SimStateReader;
class SimStateWriter;

// One simulated evaluation board: the USB microcontroller's firmware and the chip behind its pins.
//
// Wire protocol (pipe numbers as the host passes them):
//   pipe 0 OUT  command messages: a command byte and its arguments
//   pipe 1 IN   the answer of the last command that has one (a newer command replaces an unread answer)
//   pipe 2 OUT  unused (accepted and dropped)
//   pipe 3 OUT  register data stream: serial bits, one byte per bit (bit 0 counts), or parallel bytes
//   pipe 4 IN   unused (never has data)
//   pipe 5 IN   read-back data of the last stream made while read-back mode was on
//
// Firmware behaviour beyond the command table:
// - Command 7 sets the read-back byte count and switches read-back mode on; command 4 sets the mode. While it is on,
//   every pipe-3 stream is followed by that many read clocks whose results wait on pipe 5 (replacing older data).
//   Serial read-back bytes carry the bit in bit 0; some bytes have other bits set (floating port pins).
// - Automatic chip select (on at power-up): the port A pins of the mask (0x02, chip select) are driven low for the
//   length of each pipe-3 stream and restored afterwards.
// - Port D bit 0 selects the chip's serial (1) or parallel (0) port; port A carries chip select (bit 1), reset
//   (bit 2), I/O update (bit 3), profile pins (bits 4..6) and parallel read/write (bit 7).
// - Reading port B while the chip drives the parallel bus (parallel mode, chip selected, read) returns the chip's
//   byte at the last address streamed on pipe 3.
// - Firmware older than 0.3 knows no host ID: it ignores commands 13 and 14 (14 gets no answer).
// - A message too short for its command, and an unknown command, are dropped without an answer.
class SimBoard {
 public:
  static constexpr uint16_t kDefaultProductId = 0xEE13;

  // An empty path takes SimChip::DefaultDefFilePath().
  explicit SimBoard(uint16_t vendorId = BoardVendorID(), uint16_t productId = kDefaultProductId,
                    const std::string& defFilePath = {});
  // A board around a chip that is already built.
  SimBoard(SimChip chip, uint16_t vendorId, uint16_t productId);

  // --- host-facing interface ---
  std::array<uint8_t, 18> DeviceDescriptor() const;
  std::vector<uint8_t> PipeTable() const;                          // endpoint addresses; pipe n = entry n
  bool HostWrite(int pipe, const uint8_t* data, uint32_t length);  // host -> board on an OUT pipe
  bool HostRead(int pipe, uint8_t* data, uint32_t& length);        // board -> host; length: asked in, delivered out

  // Bytes an IN pipe could deliver now (0 for other pipes). Asking changes nothing, so a caller that models a
  // pending IN transfer (a fake USB device) can wait for data without failing reads.
  uint32_t PendingInBytes(int pipe) const;

  // --- test hooks ---
  SimChip& Chip() { return chip_; }
  const SimChip& Chip() const { return chip_; }

  enum class Port { D, A, Ctl, B, C, E };  // the order of the program's port buffers
  uint8_t PortValue(Port port) const;
  void SetPortValue(Port port, uint8_t value);  // as if the host had sent it (drives the chip's pins)
  uint8_t PortConfig(int port) const;           // last configuration byte of command 24 (port 0..7)

  void SetFirmwareVersion(uint8_t major, uint8_t minor);
  uint32_t HostID() const { return hostId_; }
  void SetHostID(uint32_t id) { hostId_ = id; }
  int ReadBackByteCount() const { return readBackCount_; }
  bool ReadBackMode() const { return readBackMode_; }
  bool LedBlink() const { return ledBlink_; }
  bool AutoCSBMode() const { return autoCsb_; }
  uint8_t AutoCSBMask() const { return autoCsbMask_; }
  void SetRdyValues(uint8_t value) { rdy_ = value; }
  int FirmwareResets() const { return firmwareResets_; }

  // A device that reports only the first `count` pipes (default 6).
  void SetPipeCount(int count);
  // Unplugged, every transfer fails; replugging keeps the state (PowerCycle() models a power loss).
  void SetPlugged(bool plugged) { plugged_ = plugged; }
  bool Plugged() const { return plugged_; }
  // Firmware and chip back to power-up; the stored host ID and version survive.
  void PowerCycle();

  // --- state kept between processes (shared simulated boards) ---
  // Writes the firmware's state (IDs, pipes, plug, ports, host ID, version, read-back, pending answers) and the
  // chip's. The fault plan and the trace belong to the process and are not written.
  void SaveState(SimStateWriter& out) const;
  // Reads what SaveState wrote. Returns false, and leaves the board as it was, when the text holds no valid board.
  bool LoadState(SimStateReader& in);
  // Takes the whole state of `other` and keeps this board's own fault plan and trace.
  void AdoptState(SimBoard&& other);

  SimFaultPlan& Faults() { return faults_; }
  const SimTrace& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

 private:
  void RunCommand(const uint8_t* msg, uint32_t length);
  bool RunPortCommand(uint8_t code, const uint8_t* msg, uint32_t length);
  void RunDataStream(const uint8_t* data, uint32_t length);
  void SerialStream(const uint8_t* data, uint32_t length);
  void ParallelStream(const uint8_t* data, uint32_t length);
  void Answer(std::vector<uint8_t> bytes);
  void DrivePins(uint8_t portA);  // the chip sees these port A levels and port D
  uint8_t PortBRead() const;
  void ResetFirmwareState();

  SimChip chip_;
  uint16_t vendorId_;
  uint16_t productId_;
  int pipeCount_ = 6;
  bool plugged_ = true;

  std::array<uint8_t, 6> ports_{};  // indexed by Port
  std::array<uint8_t, 8> portConfig_{};
  uint8_t versionMajor_ = 1;
  uint8_t versionMinor_ = 0;
  uint32_t hostId_ = 0;
  uint16_t readBackCount_ = 0;
  bool readBackMode_ = false;
  bool ledBlink_ = false;
  bool autoCsb_ = true;
  uint8_t autoCsbMask_ = 0x02;
  uint8_t rdy_ = 0x03;
  int parallelAddress_ = 0;
  int firmwareResets_ = 0;

  std::vector<uint8_t> answer_;   // pipe 1
  std::deque<uint8_t> readBack_;  // pipe 5
  SimFaultPlan faults_;
  SimTrace trace_;
};
