#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regmap/ChipRegs.h"

class SimStateReader;
class SimStateWriter;

// The QD4107 behind the board's pins, as far as the program can observe it: the register file, the serial and
// parallel ports, the I/O update buffer, reset, profile selection and the PLL lock flag. The firmware (SimBoard)
// drives the pins; tests may also drive them directly.
//
// Register values are bit texts, most significant bit first, as in the program's register maps.
//
// Behaviour the program relies on, and the choices made where it does not say:
// - Writes through either port land in the I/O buffer and reach the active registers on the rising edge of I/O
//   update. Reads (serial and parallel) return the active registers: what the chip runs with.
// - While the reset line is high every register holds its default, the I/O buffer is empty and both ports ignore
//   their inputs.
// - Serial port: each frame (chip select low) carries instruction byte + data, repeatedly. Instruction bit 7 is
//   read (1) / write (0), bits 6..5 are 0, bits 4..0 the address. With register 0 bit 23 (active) set, instruction
//   and data both travel least significant bit first, else most significant bit first. A frame addressing an unknown
//   register is ignored until chip select rises.
// - Profile registers 9..16 are written individually, but a read of any of them presents the active profile's
//   register (which is why the program switches the profile before reading one).
// - Parallel port: a write of k bytes to an address sets the register's low 8k bits (bytes most significant
//   first; a longer stream keeps only its last bytes); a read returns the register's low byte.
// - PLL lock (register 1 bit 0 when read): 1 when the PLL is enabled (register 1 bit 5 = 0), the external clock is
//   above 0 and the system clock that register 1 makes from it lies within [PllLockMinMHz, PllLockMaxMHz]
//   (default 0 exclusive .. 250 MHz inclusive, the range the program itself accepts). The system clock follows
//   register 1: ext / (bit 3 ? 2 : 1) * (N = bits 13..9, 0 counting as 32) / (bit 15 ? 2 : 1) * (bit 14 ? 2 : 1).
class SimChip {
 public:
  struct RegisterDef {
    int address = 0;
    std::string defaultBits;  // the width is the text's length
  };

  explicit SimChip(std::vector<RegisterDef> registers);
  // The chip with the registers of a definition file (addresses and default widths/values). A file that cannot be
  // read gives a chip with the registers read before the failure (none when the file is missing).
  static SimChip FromDefFile(const std::string& defFilePath);
  // Where the definition file is found when no path is given: where the program finds its own (LocateDefFile),
  // else the source tree's data folder. Empty when neither exists.
  static std::string DefaultDefFilePath();

  // --- pins ---
  void SetResetLine(bool high);
  void SetIOUpdateLine(bool high);    // rising edge: I/O buffer -> active registers
  void SetChipSelectLine(bool high);  // active low; every edge starts a new serial frame
  void SetSerialMode(bool serial);    // interface select: true serial, false parallel
  void SetReadWriteLine(bool read);   // parallel port: true read, false write
  void SetProfilePins(int profile);   // 0..7

  // --- serial port (only while chip select is low, serial mode, not in reset) ---
  void SerialClockIn(int bit);  // one clock with the host driving SDIO
  int SerialClockOut();         // one clock with the chip driving SDIO; 0 when the chip is not sending

  // --- parallel port (only while chip select is low, parallel mode, not in reset) ---
  void ParallelWrite(int address, const std::vector<uint8_t>& bytes);
  uint8_t ParallelRead(int address) const;

  // --- observation and test hooks ---
  bool HasRegister(int address) const;
  int RegisterWidth(int address) const;                       // bits; 0 when unknown
  std::string ActiveValue(int address) const;                 // empty when unknown
  std::string BufferedValue(int address) const;               // last value written (or the active one)
  bool IsPending(int address) const;                          // written, waiting for I/O update
  void SetActiveValue(int address, const std::string& bits);  // presets a register, bypassing the ports
  std::string ReadValue(int address) const;  // what a read of that address returns (lock bit, profile included)
  int ActiveProfile() const;                 // by pins, or register 0 bits 22..20 when bit 27 is set
  bool LsbFirst() const;                     // register 0 bit 23 (active)
  bool InReset() const { return reset_; }
  bool ChipSelected() const { return !csb_; }
  int IOUpdateCount() const { return ioUpdates_; }  // rising edges seen

  double ExternalClkFreq() const { return extClkMHz_; }  // MHz
  void SetExternalClkFreq(double mhz) { extClkMHz_ = mhz; }
  void SetPllLockRange(double minMHzExclusive, double maxMHzInclusive);
  double SysClk() const;  // MHz, from the active register 1
  bool PllLocked() const;

  // Back to the power-up state: defaults, empty buffer, serial decoder idle. Pin levels are kept.
  void PowerUp();

  // --- state kept between processes (shared simulated boards) ---
  // Writes everything the chip holds: registers and their widths, pins, the serial decoder, clock and lock range.
  void SaveState(SimStateWriter& out) const;
  // Reads what SaveState wrote. Returns false, and leaves the chip as it was, when the text holds no valid chip.
  bool LoadState(SimStateReader& in);

 private:
  enum class Phase { Instruction, WriteData, ReadData, Ignore };

  int IndexOf(int address) const;
  uint64_t Field(RegField f) const;  // in the active value; 0 for an unknown register
  void StartFrame();
  void DecodeInstruction();

  std::vector<RegisterDef> regs_;
  std::vector<std::string> active_;
  std::vector<std::string> buffer_;
  std::vector<bool> pending_;

  bool reset_ = false;
  bool ioUpdate_ = false;
  bool csb_ = true;
  bool serialMode_ = false;
  bool readLine_ = false;
  int profilePins_ = 0;
  int ioUpdates_ = 0;

  Phase phase_ = Phase::Instruction;
  int bitCount_ = 0;
  int instruction_ = 0;
  int dataIndex_ = -1;
  std::string shift_;  // write: bits received so far (MSB first); read: bits to send

  double extClkMHz_ = 250.0;
  double lockMinMHz_ = 0.0;
  double lockMaxMHz_ = 250.0;
};
