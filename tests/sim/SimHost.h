#pragma once

// The host side of the board protocol, written out plainly so the tests state the bytes on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimBoard.h"

namespace simhost {

using Bytes = std::vector<uint8_t>;

inline bool Send(SimBoard& b, int pipe, const Bytes& bytes) {
  return b.HostWrite(pipe, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Reads up to `asked` bytes; nullopt when the read fails.
inline std::optional<Bytes> Receive(SimBoard& b, int pipe, uint32_t asked) {
  Bytes buf(asked);
  uint32_t len = asked;
  if (!b.HostRead(pipe, buf.data(), len)) return std::nullopt;
  buf.resize(len);
  return buf;
}

// A command with an answer: message on pipe 0, then the answer from pipe 1.
inline std::optional<Bytes> Ask(SimBoard& b, const Bytes& msg, uint32_t asked) {
  if (!Send(b, 0, msg)) return std::nullopt;
  return Receive(b, 1, asked);
}

inline std::string Reversed(const std::string& s) { return {s.rbegin(), s.rend()}; }

// Instruction byte as bit text: read/write bit, "00", 5-bit address.
inline std::string Instruction(bool read, int address) {
  std::string s = read ? "1" : "0";
  s += "00";
  for (int b = 4; b >= 0; --b) s += ((address >> b) & 1) ? '1' : '0';
  return s;
}

inline Bytes BitBytes(const std::string& bits) {
  Bytes out;
  for (char c : bits) out.push_back(c == '1' ? 1 : 0);
  return out;
}

inline void Port(SimBoard& b, uint8_t setCode, uint8_t value) { Send(b, 0, {setCode, value}); }

// Port A / D levels for serial operation: chip select high (the firmware lowers it), serial interface.
inline void SerialMode(SimBoard& b) {
  Port(b, 12, 0x01);
  Port(b, 1, 0x02);
}

inline bool SerialWrite(SimBoard& b, int address, const std::string& data, bool lsbFirst) {
  const std::string instr = Instruction(false, address);
  const std::string stream = lsbFirst ? Reversed(instr) + Reversed(data) : instr + data;
  return Send(b, 3, BitBytes(stream));
}

// The raw read-back bytes of a serial read of `nBits`.
inline std::optional<Bytes> SerialReadRaw(SimBoard& b, int address, int nBits, bool lsbFirst) {
  Send(b, 0, {7, static_cast<uint8_t>(nBits / 256), static_cast<uint8_t>(nBits % 256)});
  const std::string instr = Instruction(true, address);
  if (!Send(b, 3, BitBytes(lsbFirst ? Reversed(instr) : instr))) return std::nullopt;
  auto raw = Receive(b, 5, static_cast<uint32_t>(nBits));
  Send(b, 0, {4, 0});
  return raw;
}

inline std::string SerialRead(SimBoard& b, int address, int nBits, bool lsbFirst) {
  const auto raw = SerialReadRaw(b, address, nBits, lsbFirst);
  if (!raw) return "FAILED";
  std::string bits;
  for (uint8_t v : *raw) bits += (v & 1) ? '1' : '0';
  return lsbFirst ? Reversed(bits) : bits;
}

// Pulses port A bit `bit` high and back, keeping the other bits (as the program's line strobe does).
inline void Strobe(SimBoard& b, int bit) {
  const uint8_t a = b.PortValue(SimBoard::Port::A);
  Port(b, 1, static_cast<uint8_t>(a ^ (1 << bit)));
  Port(b, 1, a);
}

inline void IOUpdate(SimBoard& b) { Strobe(b, 3); }

}  // namespace simhost
