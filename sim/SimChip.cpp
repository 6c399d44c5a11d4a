/*
 * Models the chip as registers held in bit texts, with a buffer between the ports and the values
 * in effect. SerialClockIn and ParallelWrite fill buffer_ and mark pending_; a rising I/O update
 * edge copies the marked entries to active_, which supplies reads, the clock calculation and the
 * serial bit order. regs_, active_, buffer_ and pending_ share one index and must keep equal
 * lengths. The serial decoder steps through phase_ from instruction to data, and StartFrame takes
 * it back, both after a complete register and when a pin change cuts a transfer short.
 */
#include "sim/SimChip.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "BuildConfig.h"
#include "regmap/ChipRegs.h"
#include "regmap/DefFileLocation.h"
#include "regmap/Utility.h"
#include "regmap/cRegMap.h"
#include "sim/SimStateText.h"

namespace {}  // namespace

// PowerUp sizes the other three lists from regs_, so regs_ has to be filled first.
SimChip::SimChip(std::vector<RegisterDef> registers) : regs_(std::move(registers)) { PowerUp(); }

SimChip SimChip::FromDefFile(const std::string& defFilePath) {
  cRegMap map;
  map.OpenRegMapDefFile(defFilePath);
  std::vector<RegisterDef> defs;
  for (int idx = 0;; ++idx) {
    const int address = map.GetRegAddr(idx);
    // A negative address marks the end of the map, so a map without registers gives a chip without
    // registers.
    if (address < 0) break;
    std::string value;
    map.GetRegValue(address, value);
    defs.push_back({address, value});
  }
  return SimChip(std::move(defs));
}

std::string SimChip::DefaultDefFilePath() {
  // The program's own file when it has one; a test program of the build tree takes the source tree's.
  const std::string located = LocateDefFile(ExecutableFolder());
  if (FileExists(located)) return located;
  const std::string source = std::string(QD_SOURCE_DIR) + "/data/RMDefFile.txt";
  return FileExists(source) ? source : std::string();
}

void SimChip::PowerUp() {
  active_.clear();
  for (const auto& r : regs_) active_.push_back(r.defaultBits);
  // Starting the buffer from the defaults matters for short parallel writes, which leave a
  // register's upper bits as the buffer has them.
  buffer_ = active_;
  pending_.assign(regs_.size(), false);
  StartFrame();
}

// --- pins ---

void SimChip::SetResetLine(bool high) {
  reset_ = high;
  // This acts on the level, not the edge: each call with the line high restores the defaults
  // again, including over a value preset by SetActiveValue.
  if (high) PowerUp();
}

void SimChip::SetIOUpdateLine(bool high) {
  const bool rising = high && !ioUpdate_;
  // The level is stored even during reset, so a line raised in reset and still high afterwards
  // makes no edge; it must fall and rise again.
  ioUpdate_ = high;
  if (!rising || reset_) return;
  if (ioUpdates_ < INT32_MAX) ++ioUpdates_;  // a count the state file can hold
  for (size_t i = 0; i < regs_.size(); ++i) {
    if (!pending_[i]) continue;
    active_[i] = buffer_[i];
    pending_[i] = false;
  }
}

void SimChip::SetChipSelectLine(bool high) {
  // A partial transfer is lost on either edge: if chip select rises after 20 of 32 data bits,
  // buffer_ keeps its previous value.
  if (high != csb_) StartFrame();
  csb_ = high;
}

void SimChip::SetSerialMode(bool serial) {
  if (serial != serialMode_) StartFrame();
  serialMode_ = serial;
}

void SimChip::SetReadWriteLine(bool read) { readLine_ = read; }

void SimChip::SetProfilePins(int profile) { profilePins_ = profile & 7; }

// --- serial port ---

void SimChip::StartFrame() {
  // Chip select is not consulted here, so after a complete register the next clocked bit begins a
  // new instruction in the same frame.
  phase_ = Phase::Instruction;
  bitCount_ = 0;
  instruction_ = 0;
  dataIndex_ = -1;
  shift_.clear();
}

void SimChip::SerialClockIn(int bit) {
  if (reset_ || csb_ || !serialMode_) return;
  const bool lsbFirst = LsbFirst();
  bit = bit ? 1 : 0;
  switch (phase_) {
    case Phase::Instruction:
      // Instruction 0x02 arrives as 0,0,0,0,0,0,1,0 or, least significant bit first, as
      // 0,1,0,0,0,0,0,0. The first form shifts left on each bit; the second places its 1 at
      // position bitCount_ = 1. Both end as 2.
      instruction_ = lsbFirst ? (instruction_ | (bit << bitCount_)) : ((instruction_ << 1) | bit);
      if (++bitCount_ == 8) DecodeInstruction();
      return;
    case Phase::WriteData: {
      const char c = bit ? '1' : '0';
      // shift_ stays most significant bit first either way: bits 1, 0, 0 build "100", or "001"
      // when the low bit comes first.
      shift_ = lsbFirst ? std::string(1, c) + shift_ : shift_ + c;
      if (static_cast<int>(shift_.size()) == RegisterWidth(regs_[dataIndex_].address)) {
        // The buffer changes only when the full width has arrived, so it never holds a
        // half-written serial value.
        buffer_[dataIndex_] = shift_;
        pending_[dataIndex_] = true;
        StartFrame();
      }
      return;
    }
    case Phase::ReadData:
      // The host drives the line while the chip should: the bit is lost but the clock still counts.
      SerialClockOut();
      return;
    case Phase::Ignore:
      return;
  }
}

void SimChip::DecodeInstruction() {
  const bool read = (instruction_ & 0x80) != 0;
  const int address = instruction_ & 0x1F;
  // The read phase reuses bitCount_ as its position in shift_, so the eight instruction bits must
  // not remain counted.
  bitCount_ = 0;
  dataIndex_ = IndexOf(address);
  // 0x85 reads register 5, while 0x25 has bit 5 set and is ignored like an unknown address.
  if ((instruction_ & 0x60) != 0 || dataIndex_ < 0) {
    phase_ = Phase::Ignore;
    return;
  }
  if (read) {
    // The value is copied at this point, so an I/O update during the read does not alter the bits
    // still to be sent.
    const std::string value = ReadValue(address);
    // shift_ holds the bits in transmission order.
    shift_ = LsbFirst() ? std::string(value.rbegin(), value.rend()) : value;
    phase_ = Phase::ReadData;
  } else {
    shift_.clear();
    phase_ = Phase::WriteData;
  }
}

int SimChip::SerialClockOut() {
  if (reset_ || csb_ || !serialMode_ || phase_ != Phase::ReadData) return 0;
  // The bit is taken out first because StartFrame clears shift_ after the last one.
  const int bit = shift_[bitCount_] == '1' ? 1 : 0;
  if (++bitCount_ == static_cast<int>(shift_.size())) StartFrame();
  return bit;
}

// --- parallel port ---

void SimChip::ParallelWrite(int address, const std::vector<uint8_t>& bytes) {
  if (reset_ || csb_ || serialMode_) return;
  const int idx = IndexOf(address);
  if (idx < 0 || bytes.empty()) return;
  std::string& value = buffer_[idx];
  const size_t width = value.size();
  size_t pos = width;  // fill from the least significant end
  // Bytes are taken from the last to the first. In a 32-bit register {0x12, 0x34} puts 0x34 at
  // text positions 24..31 and 0x12 at 16..23, leaving the upper half alone; with five bytes, pos
  // reaches 0 after four and the first byte is dropped.
  for (auto it = bytes.rbegin(); it != bytes.rend() && pos >= 8; ++it) {
    pos -= 8;
    for (int b = 0; b < 8; ++b) value[pos + b] = ((*it >> (7 - b)) & 1) ? '1' : '0';
  }
  pending_[idx] = true;
}

uint8_t SimChip::ParallelRead(int address) const {
  if (reset_ || csb_ || serialMode_) return 0;
  const std::string value = ReadValue(address);
  if (value.size() < 8) return 0;
  uint8_t byte = 0;
  // The last eight characters are the low byte: a value ending in "00010011" gives 0x13.
  for (size_t i = value.size() - 8; i < value.size(); ++i) byte = static_cast<uint8_t>((byte << 1) | (value[i] == '1'));
  return byte;
}

// --- observation ---

int SimChip::IndexOf(int address) const {
  for (size_t i = 0; i < regs_.size(); ++i)
    if (regs_[i].address == address) return static_cast<int>(i);
  return -1;
}

bool SimChip::HasRegister(int address) const { return IndexOf(address) >= 0; }

int SimChip::RegisterWidth(int address) const {
  const int idx = IndexOf(address);
  return idx < 0 ? 0 : static_cast<int>(regs_[idx].defaultBits.size());
}

std::string SimChip::ActiveValue(int address) const {
  const int idx = IndexOf(address);
  return idx < 0 ? std::string() : active_[idx];
}

std::string SimChip::BufferedValue(int address) const {
  const int idx = IndexOf(address);
  return idx < 0 ? std::string() : buffer_[idx];
}

bool SimChip::IsPending(int address) const {
  const int idx = IndexOf(address);
  return idx >= 0 && pending_[idx];
}

void SimChip::SetActiveValue(int address, const std::string& bits) {
  const int idx = IndexOf(address);
  // A text of another length is ignored, because the register's width must stay that of its
  // default.
  if (idx < 0 || bits.size() != active_[idx].size()) return;
  active_[idx] = bits;
  // The buffer follows and the mark is cleared, otherwise the next I/O update would replace the
  // preset with an older write.
  buffer_[idx] = bits;
  pending_[idx] = false;
}

uint64_t SimChip::Field(RegField f) const {
  const int idx = IndexOf(f.reg);
  return idx < 0 ? 0 : FieldOf(active_[idx], f);
}

std::string SimChip::ReadValue(int address) const {
  int shown = address;
  // With profile 3 active, reading any profile register returns the one ProfileReg(3) names,
  // whichever was asked for.
  if (IsProfileReg(address)) shown = ProfileReg(ActiveProfile());
  std::string value = ActiveValue(shown);
  // The lock bit is worked out for each read and set in the copy only, so active_ keeps what was
  // written.
  if (address == kRegCFR2) SetFieldOf(value, kFieldPLLLock, PllLocked() ? 1 : 0);
  return value;
}

int SimChip::ActiveProfile() const {
  if (Field(kFieldInternalProfile) == 0) return profilePins_;
  return static_cast<int>(Field(kFieldProfileSelect));
}

bool SimChip::LsbFirst() const { return Field(kFieldLSBFirst) != 0; }

void SimChip::SetPllLockRange(double minMHzExclusive, double maxMHzInclusive) {
  lockMinMHz_ = minMHzExclusive;
  lockMaxMHz_ = maxMHzInclusive;
}

double SimChip::SysClk() const {
  if (Field(kFieldPLLBypass) != 0) return extClkMHz_;
  const auto n = static_cast<int>(Field(kFieldPLLN));
  // With 20 MHz in, the input divider on, N = 0, the output divider on and the doubler on, the
  // steps give 10, 320, 160 and 320 MHz.
  double f = extClkMHz_ / (Field(kFieldPLLInDiv) != 0 ? 2 : 1);
  f *= n == 0 ? 32 : n;
  f /= Field(kFieldPLLOutDiv) != 0 ? 2 : 1;
  f *= Field(kFieldPLL2x) != 0 ? 2 : 1;
  return f;
}

bool SimChip::PllLocked() const {
  // The register must be checked for, because Field returns 0 for a missing one, which would read
  // as an enabled PLL with N = 32.
  if (!HasRegister(kRegCFR2) || Field(kFieldPLLBypass) != 0 || extClkMHz_ <= 0) return false;
  const double f = SysClk();
  // With the default range, 25 MHz times N = 10 gives exactly 250 and locks, while N = 11 gives
  // 275 and does not.
  return f > lockMinMHz_ && f <= lockMaxMHz_;
}

// --- state kept between processes ---

void SimChip::SaveState(SimStateWriter& out) const {
  // LoadState reads these values by position, so both must change together.
  out.Key("chip");
  out.Int(static_cast<long long>(regs_.size()));
  for (size_t i = 0; i < regs_.size(); ++i) {
    out.Key("reg");
    out.Int(regs_[i].address);
    out.Text(regs_[i].defaultBits);
    out.Text(active_[i]);
    out.Text(buffer_[i]);
    out.Int(pending_[i]);
  }
  out.Key("pins");
  for (const bool pin : {reset_, ioUpdate_, csb_, serialMode_, readLine_}) out.Int(pin);
  out.Int(profilePins_);
  out.Int(ioUpdates_);
  out.Key("serial");
  out.Int(static_cast<int>(phase_));
  out.Int(bitCount_);
  out.Int(instruction_);
  out.Int(dataIndex_);
  out.Text(shift_);
  out.Key("clock");
  out.Real(extClkMHz_);
  out.Real(lockMinMHz_);
  out.Real(lockMaxMHz_);
}

bool SimChip::LoadState(SimStateReader& in) {
  constexpr long long kMaxRegs = 64;
  constexpr long long kMaxWidth = 128;
  // Loading fills this separate chip, so a return of false at any point leaves the current one
  // untouched.
  SimChip c({});
  in.Key("chip");
  const auto n = static_cast<size_t>(in.Int(0, kMaxRegs));
  for (size_t i = 0; in.Ok() && i < n; ++i) {
    in.Key("reg");
    RegisterDef def;
    def.address = static_cast<int>(in.Int(0, 255));
    def.defaultBits = in.Bits();
    std::string active = in.Bits();
    std::string buffered = in.Bits();
    const bool pending = in.Flag();
    const size_t width = def.defaultBits.size();
    if (width == 0 || width > kMaxWidth || active.size() != width || buffered.size() != width) return false;
    // Two registers at one address: the decoder would only ever reach the first.
    if (c.IndexOf(def.address) >= 0) return false;
    // The four lists grow together, which keeps their shared index valid.
    c.regs_.push_back(def);
    c.active_.push_back(std::move(active));
    c.buffer_.push_back(std::move(buffered));
    c.pending_.push_back(pending);
  }
  in.Key("pins");
  for (bool* pin : {&c.reset_, &c.ioUpdate_, &c.csb_, &c.serialMode_, &c.readLine_}) *pin = in.Flag();
  c.profilePins_ = static_cast<int>(in.Int(0, 7));
  c.ioUpdates_ = static_cast<int>(in.Int(0, INT32_MAX));
  in.Key("serial");
  c.phase_ = static_cast<Phase>(in.Int(0, static_cast<int>(Phase::Ignore)));
  c.bitCount_ = static_cast<int>(in.Int(0, kMaxWidth));
  c.instruction_ = static_cast<int>(in.Int(0, 255));
  // The upper bound ties the index to the registers just read; with none, only -1 is in range.
  c.dataIndex_ = static_cast<int>(in.Int(-1, static_cast<long long>(n) - 1));
  c.shift_ = in.Bits();
  in.Key("clock");
  c.extClkMHz_ = in.Real();
  c.lockMinMHz_ = in.Real();
  c.lockMaxMHz_ = in.Real();
  if (!in.Ok()) return false;
  // Only states the decoder can reach: an instruction is shorter than a byte and no wider than the bits clocked in
  // (a longer one would outgrow its byte, or shift by its whole width), and has no register or data yet.
  if (c.phase_ == Phase::Instruction &&
      (c.bitCount_ >= 8 || c.instruction_ >= (1 << c.bitCount_) || c.dataIndex_ >= 0 || !c.shift_.empty()))
    return false;
  // The decoder must point into what it decodes.
  const bool dataPhase = c.phase_ == Phase::WriteData || c.phase_ == Phase::ReadData;
  if (dataPhase && c.dataIndex_ < 0) return false;
  // SerialClockOut indexes shift_ with bitCount_ before testing for the end, so at least one bit
  // must remain.
  if (c.phase_ == Phase::ReadData && c.bitCount_ >= static_cast<int>(c.shift_.size())) return false;
  // SerialClockIn tests for the full width by equality after adding a bit, so a text already at
  // full width would grow past it and never complete.
  if (c.phase_ == Phase::WriteData && c.shift_.size() >= c.regs_[c.dataIndex_].defaultBits.size()) return false;
  *this = std::move(c);
  return true;
}
