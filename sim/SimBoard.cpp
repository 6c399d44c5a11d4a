/*
 * Turns host USB transfers into firmware state changes and pin activity on a SimChip. HostWrite
 * hands pipe 0 messages to RunCommand and pipe 3 bytes to RunDataStream; their results wait in
 * answer_ or readBack_ until HostRead drains them. The latches in ports_ are the source for the
 * chip's pins: a change to port A or D goes through DrivePins, while a stream moves pins for its
 * own length without touching the latches. A host that wants read-back data must therefore send
 * the port settings and the byte count before the stream. SaveState and LoadState handle the same
 * fields in the same order, the chip last.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "sim/SimStateText.h"
#include "usb/FirmwareProtocol.h"

namespace {

// Endpoint addresses of interface 0: pipes 0, 2, 3 OUT and 1, 4, 5 IN.
constexpr std::array<uint8_t, 6> kEndpoints = {0x01, 0x81, 0x02, 0x04, 0x86, 0x88};

// Port A bits wired to the chip.
constexpr uint8_t kCsbBit = 0x02;
constexpr uint8_t kResetBit = 0x04;
constexpr uint8_t kIOUpdateBit = 0x08;
constexpr uint8_t kReadBit = 0x80;
constexpr uint8_t kSerialSelectBit = 0x01;  // port D

// Bits the read-back port samples besides the data line: they float, so some bytes carry junk above bit 0.
uint8_t FloatingBits(size_t i) {
  // No pattern has bit 0 set, so OR-ing one onto a data bit leaves that bit intact: at index 3 a 1
  // becomes 0xFD and a 0 becomes 0xFC.
  switch (i % 4) {
    case 1:
      return 0x02;
    case 3:
      return 0xFC;
    default:
      return 0x00;
  }
}

bool IsInPipe(uint8_t endpoint) { return (endpoint & 0x80) != 0; }

}  // namespace

SimBoard::SimBoard(uint16_t vendorId, uint16_t productId, const std::string& defFilePath)
    : chip_(SimChip::FromDefFile(defFilePath.empty() ? SimChip::DefaultDefFilePath() : defFilePath)),
      vendorId_(vendorId),
      productId_(productId) {
  // A chip built from registers starts with chip select high while the port latches start at 0, so
  // the pins are driven once to make the two agree.
  DrivePins(0);
}

SimBoard::SimBoard(SimChip chip, uint16_t vendorId, uint16_t productId)
    : chip_(std::move(chip)), vendorId_(vendorId), productId_(productId) {
  DrivePins(0);
}

std::array<uint8_t, 18> SimBoard::DeviceDescriptor() const {
  // Two-byte fields go low byte first, as USB requires: product ID 0xEE13 is sent as 0x13, 0xEE.
  return {18,
          1,
          0x00,
          0x02,  // bLength, DEVICE, USB 2.00
          0xFF,
          0xFF,
          0xFF,
          64,  // vendor-specific class, EP0 packet size
          static_cast<uint8_t>(vendorId_ & 0xFF),
          static_cast<uint8_t>(vendorId_ >> 8),
          static_cast<uint8_t>(productId_ & 0xFF),
          static_cast<uint8_t>(productId_ >> 8),
          0x00,
          0x01,  // bcdDevice 1.00
          1,
          2,
          0,
          1};  // manufacturer, product, no serial number; one configuration
}

std::vector<uint8_t> SimBoard::PipeTable() const { return {kEndpoints.begin(), kEndpoints.begin() + pipeCount_}; }

// The clamp keeps pipeCount_ usable as the bound for indexing kEndpoints: a count of 9 becomes 6,
// and -1 becomes 0.
void SimBoard::SetPipeCount(int count) { pipeCount_ = std::clamp(count, 0, static_cast<int>(kEndpoints.size())); }

bool SimBoard::HostWrite(int pipe, const uint8_t* data, uint32_t length) {
  SimTransfer t{0, pipe, false, std::vector<uint8_t>(data, data + length), false};
  // The fault plan is asked before the other checks, so it sees each attempt, even one that an
  // unplugged board or a bad pipe number would fail anyway.
  const bool fail = faults_.TakeFailure(pipe);
  // The range tests must stay ahead of the kEndpoints lookup, because short-circuiting is what
  // keeps a bad pipe number from indexing the array.
  t.ok = !fail && plugged_ && pipe >= 0 && pipe < pipeCount_ && !IsInPipe(kEndpoints[pipe]);
  // Failed transfers are traced too, with ok false.
  trace_.push_back(t);
  if (!t.ok) return false;
  if (pipe == kPipeCommand) RunCommand(data, length);
  if (pipe == kPipeDataOut) RunDataStream(data, length);
  return true;
}

bool SimBoard::HostRead(int pipe, uint8_t* data, uint32_t& length) {
  SimTransfer t{0, pipe, true, {}, false};
  const bool fail = faults_.TakeFailure(pipe);
  bool ok = !fail && plugged_ && pipe >= 0 && pipe < pipeCount_ && IsInPipe(kEndpoints[pipe]);
  if (ok && pipe == kPipeAnswer && !answer_.empty()) {
    // An answer can be read only once, even in part: a 4-byte host ID read with length 1 delivers
    // one byte, and clear() drops the other three.
    const size_t n = std::min<size_t>(length, answer_.size());
    t.bytes.assign(answer_.begin(), answer_.begin() + n);
    answer_.clear();
  } else if (ok && pipe == kPipeDataIn && !readBack_.empty()) {
    // Read-back data is consumed piecewise instead: of 40 waiting bytes, a read with length 32
    // leaves 8 for the next one.
    const size_t n = std::min<size_t>(length, readBack_.size());
    t.bytes.assign(readBack_.begin(), readBack_.begin() + n);
    readBack_.erase(readBack_.begin(), readBack_.begin() + n);
  } else {
    ok = false;  // nothing to deliver: a real board would let the transfer time out
  }
  t.ok = ok;
  trace_.push_back(t);
  // A failed read returns before data or length is written, so the caller's values stay as they
  // were.
  if (!ok) return false;
  std::copy(t.bytes.begin(), t.bytes.end(), data);
  length = static_cast<uint32_t>(t.bytes.size());
  return true;
}

uint32_t SimBoard::PendingInBytes(int pipe) const {
  if (!plugged_ || pipe < 0 || pipe >= pipeCount_) return 0;
  if (pipe == kPipeAnswer) return static_cast<uint32_t>(answer_.size());
  if (pipe == kPipeDataIn) return static_cast<uint32_t>(readBack_.size());
  return 0;
}

void SimBoard::Answer(std::vector<uint8_t> bytes) { answer_ = std::move(bytes); }

void SimBoard::RunCommand(const uint8_t* msg, uint32_t length) {
  if (length == 0) return;
  const uint8_t code = msg[0];
  // The version reads as the decimal number major.minor; host IDs came with 0.3.
  // (0.25 is below 0.3, 0.4 above: compare the minor's leading digit.)
  const bool hostIdKnown = versionMajor_ > 0 || (versionMinor_ > 0 && std::to_string(versionMinor_)[0] >= '3');
  switch (code) {
    case kCmdFirmwareVersion:
      Answer({versionMajor_, versionMinor_});
      return;
    case kCmdRdBackMode:
      if (length >= 2) readBackMode_ = msg[1] != 0;
      return;
    case kCmdRdBackByteCnt:
      if (length < 3) return;
      // High byte first: arguments 0x01, 0x02 ask for 258 read clocks.
      readBackCount_ = static_cast<uint16_t>(msg[1] << 8 | msg[2]);
      readBackMode_ = true;
      return;
    case kCmdResetFirmware:
      if (firmwareResets_ < INT32_MAX) ++firmwareResets_;  // a count the state file can hold
      // This also discards an unread answer and waiting read-back data, but the chip's registers,
      // the host ID and the version stay.
      ResetFirmwareState();
      return;
    case kCmdSetHostID:
      // Most significant byte first: 1, 2, 3, 4 gives 0x01020304. The cast keeps the shift by 24
      // unsigned, since a first byte of 0x80 or more would not fit in an int.
      if (length >= 5 && hostIdKnown)
        hostId_ = static_cast<uint32_t>(msg[1]) << 24 | msg[2] << 16 | msg[3] << 8 | msg[4];
      return;
    case kCmdGetHostID:
      if (hostIdKnown)
        Answer({static_cast<uint8_t>(hostId_ >> 24), static_cast<uint8_t>(hostId_ >> 16),
                static_cast<uint8_t>(hostId_ >> 8), static_cast<uint8_t>(hostId_)});
      return;
    case kCmdLEDBlink:
      if (length < 2) return;
      if (msg[1] <= 1) ledBlink_ = msg[1] == 1;  // any other mode only asks
      Answer({static_cast<uint8_t>(ledBlink_)});
      return;
    case kCmdAutoCSBMode:
      if (length < 2) return;
      // Only the next pipe 3 stream looks at the mode and the mask; the pins do not move here.
      autoCsb_ = msg[1] != 0;
      Answer({1});
      return;
    case kCmdAutoCSBMask:
      if (length < 2) return;
      autoCsbMask_ = msg[1];
      Answer({1});
      return;
    case kCmdGetRDY:
      Answer({rdy_});
      return;
    case kCmdConfigureIOPort:
      if (length >= 3 && msg[1] < portConfig_.size()) portConfig_[msg[1]] = msg[2];
      return;
    default:
      RunPortCommand(code, msg, length);
      return;
  }
}

// The plain port commands: set (with a value byte) and get (1-byte answer).
bool SimBoard::RunPortCommand(uint8_t code, const uint8_t* msg, uint32_t length) {
  struct PortCmd {
    uint8_t set, get;
    Port port;
  };
  static constexpr PortCmd kCmds[] = {{kCmdSetPortA, kCmdGetPortA, Port::A}, {kCmdSetPortB, kCmdGetPortB, Port::B},
                                      {kCmdSetPortC, kCmdGetPortC, Port::C}, {kCmdSetPortD, kCmdGetPortD, Port::D},
                                      {kCmdSetPortE, kCmdGetPortE, Port::E}, {kCmdSetCtl, kCmdGetCtl, Port::Ctl}};
  for (const auto& c : kCmds) {
    if (code == c.get) {
      // Port B is the one port whose read can come from the chip; the others return the latched
      // value.
      Answer({c.port == Port::B ? PortBRead() : PortValue(c.port)});
      return true;
    }
    if (code == c.set) {
      // A set command without its value byte still counts as recognised but changes nothing.
      if (length >= 2) SetPortValue(c.port, msg[1]);
      return true;
    }
  }
  return false;
}

uint8_t SimBoard::PortValue(Port port) const { return ports_[static_cast<size_t>(port)]; }

void SimBoard::SetPortValue(Port port, uint8_t value) {
  // The latch is stored first because DrivePins reads port D from ports_; driven earlier, the chip
  // would see the old interface select.
  ports_[static_cast<size_t>(port)] = value;
  if (port == Port::A || port == Port::D) DrivePins(PortValue(Port::A));
}

uint8_t SimBoard::PortConfig(int port) const {
  return port >= 0 && port < static_cast<int>(portConfig_.size()) ? portConfig_[port] : 0;
}

void SimBoard::SetFirmwareVersion(uint8_t major, uint8_t minor) {
  versionMajor_ = major;
  versionMinor_ = minor;
}

// Reset is driven first and I/O update last, so an update edge in the same write meets the new
// reset level: raising both restores the defaults and transfers nothing. Driving unchanged levels
// again makes no chip select or I/O update edge. The profile number sits in bits 4..6, so 0x50
// selects profile 5.
void SimBoard::DrivePins(uint8_t portA) {
  chip_.SetResetLine(portA & kResetBit);
  chip_.SetSerialMode(PortValue(Port::D) & kSerialSelectBit);
  chip_.SetProfilePins((portA >> 4) & 7);
  chip_.SetReadWriteLine(portA & kReadBit);
  chip_.SetChipSelectLine(portA & kCsbBit);
  chip_.SetIOUpdateLine(portA & kIOUpdateBit);
}

uint8_t SimBoard::PortBRead() const {
  const uint8_t a = PortValue(Port::A);
  const bool chipDrivesBus =
      !(PortValue(Port::D) & kSerialSelectBit) && chip_.ChipSelected() && (a & kReadBit) && !chip_.InReset();
  // When the chip is not driving the bus, the read returns what the host last latched on port B.
  return chipDrivesBus ? chip_.ParallelRead(parallelAddress_) : PortValue(Port::B);
}

void SimBoard::RunDataStream(const uint8_t* data, uint32_t length) {
  const uint8_t a = PortValue(Port::A);
  // If port A already holds chip select low, this makes no edge there, and a serial frame can
  // continue from one stream to the next.
  if (autoCsb_) DrivePins(a & ~autoCsbMask_);
  if (PortValue(Port::D) & kSerialSelectBit)
    SerialStream(data, length);
  else
    ParallelStream(data, length);
  // This has to follow the read clocks inside the stream, because the chip returns 0 once chip
  // select is high.
  if (autoCsb_) DrivePins(a);
}

void SimBoard::SerialStream(const uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) chip_.SerialClockIn(data[i] & 1);
  if (!readBackMode_) return;
  // The queue is cleared only with read-back mode on, so a stream sent with the mode off leaves
  // older data waiting.
  readBack_.clear();
  for (size_t i = 0; i < readBackCount_; ++i)
    readBack_.push_back(static_cast<uint8_t>(chip_.SerialClockOut() | FloatingBits(i)));
}

void SimBoard::ParallelStream(const uint8_t* data, uint32_t length) {
  if (length == 0) return;
  // The address outlives the stream, as PortBRead uses it later. In the write direction a one-byte
  // stream therefore just sets the address, since ParallelWrite ignores an empty byte list.
  parallelAddress_ = data[0];
  const bool read = PortValue(Port::A) & kReadBit;
  if (!read) chip_.ParallelWrite(parallelAddress_, std::vector<uint8_t>(data + 1, data + length));
  if (!readBackMode_) return;
  readBack_.clear();
  // The address does not advance: in the read direction each byte is the same register's low byte,
  // otherwise it is the port B latch.
  for (size_t i = 0; i < readBackCount_; ++i)
    readBack_.push_back(read ? chip_.ParallelRead(parallelAddress_) : PortValue(Port::B));
}

void SimBoard::ResetFirmwareState() {
  ports_.fill(0);
  portConfig_.fill(0);
  readBackCount_ = 0;
  readBackMode_ = false;
  ledBlink_ = false;
  autoCsb_ = true;
  autoCsbMask_ = kCsbBit;
  parallelAddress_ = 0;
  answer_.clear();
  readBack_.clear();
  // The latches must be cleared before this call, because DrivePins takes port D from ports_.
  DrivePins(0);
}

void SimBoard::PowerCycle() {
  ResetFirmwareState();
  // Driving the pins to 0 leaves register contents alone, so the chip needs its own return to
  // defaults.
  chip_.PowerUp();
}

// --- state kept between processes ---

void SimBoard::SaveState(SimStateWriter& out) const {
  // LoadState reads by position, so a field added, removed or moved here needs the same change
  // there.
  out.Key("board");
  out.Int(vendorId_);
  out.Int(productId_);
  out.Int(pipeCount_);
  out.Int(plugged_);
  out.Key("ports");
  out.ByteList(ports_);
  out.ByteList(portConfig_);
  out.Key("firmware");
  out.Int(versionMajor_);
  out.Int(versionMinor_);
  out.Int(hostId_);
  out.Int(readBackCount_);
  out.Int(readBackMode_);
  out.Int(ledBlink_);
  out.Int(autoCsb_);
  out.Int(autoCsbMask_);
  out.Int(rdy_);
  out.Int(parallelAddress_);
  out.Int(firmwareResets_);
  out.Key("answer");
  out.ByteList(answer_);
  out.Key("readback");
  out.ByteList(readBack_);
  chip_.SaveState(out);
}

bool SimBoard::LoadState(SimStateReader& in) {
  // The read-back count is 16 bits wide and each stream replaces the queue, so readBack_ holds at
  // most this many bytes.
  constexpr size_t kMaxQueue = 65535;
  in.Key("board");
  const auto vendor = static_cast<uint16_t>(in.Int(0, 0xFFFF));
  const auto product = static_cast<uint16_t>(in.Int(0, 0xFFFF));
  const int pipes = static_cast<int>(in.Int(0, static_cast<long long>(kEndpoints.size())));
  const bool plugged = in.Flag();
  in.Key("ports");
  const std::vector<uint8_t> ports = in.ByteList(ports_.size());
  const std::vector<uint8_t> config = in.ByteList(portConfig_.size());
  in.Key("firmware");
  const auto major = static_cast<uint8_t>(in.Int(0, 255));
  const auto minor = static_cast<uint8_t>(in.Int(0, 255));
  const auto hostId = static_cast<uint32_t>(in.Int(0, 0xFFFFFFFFLL));
  const auto readBackCount = static_cast<uint16_t>(in.Int(0, 0xFFFF));
  const bool readBackMode = in.Flag();
  const bool ledBlink = in.Flag();
  const bool autoCsb = in.Flag();
  const auto autoCsbMask = static_cast<uint8_t>(in.Int(0, 255));
  const auto rdy = static_cast<uint8_t>(in.Int(0, 255));
  const int parallelAddress = static_cast<int>(in.Int(0, 255));
  const int firmwareResets = static_cast<int>(in.Int(0, INT32_MAX));
  in.Key("answer");
  std::vector<uint8_t> answer = in.ByteList(kMaxQueue);
  in.Key("readback");
  const std::vector<uint8_t> readBack = in.ByteList(kMaxQueue);
  SimChip chip({});
  // So far the values sit in locals; members change only after the chip's part has been read and
  // the reader reports no error. The size tests turn down port lists that do not fill their arrays
  // exactly.
  if (!chip.LoadState(in) || !in.Ok() || ports.size() != ports_.size() || config.size() != portConfig_.size())
    return false;
  vendorId_ = vendor;
  productId_ = product;
  pipeCount_ = pipes;
  plugged_ = plugged;
  std::copy(ports.begin(), ports.end(), ports_.begin());
  std::copy(config.begin(), config.end(), portConfig_.begin());
  versionMajor_ = major;
  versionMinor_ = minor;
  hostId_ = hostId;
  readBackCount_ = readBackCount;
  readBackMode_ = readBackMode;
  ledBlink_ = ledBlink;
  autoCsb_ = autoCsb;
  autoCsbMask_ = autoCsbMask;
  rdy_ = rdy;
  parallelAddress_ = parallelAddress;
  firmwareResets_ = firmwareResets;
  answer_ = std::move(answer);
  readBack_.assign(readBack.begin(), readBack.end());
  // The loaded chip brings its own pin levels, so DrivePins is not called; it could overwrite
  // levels that were set directly on the chip.
  chip_ = std::move(chip);
  return true;
}

void SimBoard::AdoptState(SimBoard&& other) {
  // The move assignment replaces these two members as well, so they are set aside first and put
  // back afterwards.
  SimFaultPlan faults = std::move(faults_);
  SimTrace trace = std::move(trace_);
  *this = std::move(other);
  faults_ = std::move(faults);
  trace_ = std::move(trace);
}
