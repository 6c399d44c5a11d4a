#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chip/RampPreview.h"
#include "chip/SetupCheck.h"
#include "regmap/ChipRegs.h"

class BoardSession;
class UsbBackend;

namespace scpi {

// A command that could not be carried out: the error number and what exactly was wrong.
struct ExecError {
  int code;
  std::string detail;
};

// Every chip operation of the instrument, on the board the server holds. The server keeps both register maps equal
// to the chip (it reads the chip once when it takes the board and then only writes through here), so a change
// writes the edited register and sends exactly what the program's window sends for it: the LOAD of the window's
// registers, then I/O update. A transfer that fails throws ExecError kBoardTransferFailed naming what was being
// done, and the edited map falls back to what the chip has. Frequencies in MHz, phases as 14-bit words, intervals
// as 16-bit ramp-rate words.
class ScpiChip {
 public:
  // `defFilePath`: the register map definition file the board was made with (setup files are checked against it).
  ScpiChip(BoardSession& held, std::string defFilePath);

  // Reads every register of the chip into both maps.
  void ReadAll();

  // The backend the board is reached through, for one batch of transfers per command (UsbBatch).
  UsbBackend& Backend();

  int Slot() const;
  // The board as a user sees it named: "Ezssp-0", or "Ezssp-0 (simulated)" on the simulated boards.
  std::string Device() const;
  const std::string& Firmware() const { return firmware_; }
  // Asks the board for its firmware version again (a transfer); empty when it does not answer.
  std::string AskFirmware();

  // The system clock in MHz, from register 1 and the external clock.
  double SysClkMHz();
  double ExternalClockMHz();
  // ExecError -222 naming the range for a clock the program does not take.
  void SetExternalClockMHz(double mhz);

  // Single tone: the 32-bit tuning word in register 3 and the 14-bit phase word in register 4 (the Single Tone
  // window's LOAD: registers 3, 4, 5, then I/O update).
  uint32_t ToneWord();
  void SetToneWord(uint32_t ftw);
  int PhaseWord();
  void SetPhaseWord(int pow);

  // A ramp field's word (the DRG window's fields, drg/modRampParams); setting loads the registers the fields live in.
  long long RampWord(int field);
  void SetRampWords(const std::vector<std::pair<int, long long>>& fieldWords);
  // The ramp as registers 0, 6, 7 and 8 hold it with `fieldWords` written into them (nothing is written), at the
  // system clock and the active profile: what the ramp preview works from.
  RampSetup Ramp(const std::vector<std::pair<int, long long>>& fieldWords = {});

  // Fields of register 0 (control); setting several at once loads register 0 once.
  uint64_t ControlField(const RegField& field);
  void SetControlFields(const std::vector<std::pair<RegField, uint64_t>>& fieldValues);

  // Profile register 9 + n: its tuning and phase words; the top bits stay.
  uint32_t ProfileToneWord(int n);
  int ProfilePhaseWord(int n);
  void SetProfile(int n, std::optional<uint32_t> ftw, std::optional<int> pow);
  // Several profiles at once (tuning word, phase word or both for each), loaded with one I/O update.
  struct ProfileWords {
    int n;
    std::optional<uint32_t> ftw;
    std::optional<int> pow;
  };
  void SetProfiles(const std::vector<ProfileWords>& profiles);
  int ActiveProfile();
  void SelectProfile(int n);

  // The programmable modulus M / N as text (the modulus rule of every front end: ExecError -222 naming the range for
  // a pair that is refused, nothing written), into registers 6 and 7; and M, N as the registers hold them.
  void SetModulus(const std::string& m, const std::string& n);
  std::pair<std::string, std::string> Modulus();

  // The DAC's 10-bit full-scale current word (register 2) and the current-setting resistor in ohms.
  int DacWord();
  void SetDacWord(int word);
  double DacRsetOhm();

  // Register 1: the PLL multiplier (1..32; 32 is field value 0) and whether the PLL is used (not bypassed).
  int PllMultiplier();
  void SetPllMultiplier(int n);
  bool PllEnabled();
  void SetPllEnabled(bool on);
  // Register 1 read from the chip: its lock flag.
  bool PllLocked();

  // Raw registers as the Debug window reaches them: the address of a name (any case), -1 when unknown; the width in
  // bits, 0 for an unknown address.
  int RegisterAddress(const std::string& name);
  int RegisterWidth(int address);
  std::string ReadRegister(int address);
  // Writes and pulses I/O update.
  void WriteRegister(int address, const std::string& bits);

  // The reset pulse as the Reset button sends it (lines restored after it).
  void Reset();
  // A setup file applied as File > Open applies it, after checking it whole; errors with the file's message.
  // Returns what loaded but looks wrong, one line each ("name: line 7: ...").
  std::vector<std::string> LoadSetup(const std::string& path);
  void SaveSetup(const std::string& path);
  // The firmware answers, and a register written reads back. Changes nothing on the chip.
  bool SelfTest();

 private:
  std::string NewReg(int address);
  void SetNewReg(int address, const std::string& bits);
  void SetNewField(const RegField& field, uint64_t value);
  // Loads the edited registers in order and pulses I/O update; on a failure restores the edited map from the chip
  // map for them and throws.
  void Commit(const std::vector<int>& registers, const std::string& what);
  // Runs a chip operation of the chip layer; on a failure restores the edited map from the chip map for `registers`
  // and throws, saying `shortfall` when the operation itself reported a transfer that did not go out.
  void Apply(const std::function<bool()>& operation, const std::vector<int>& registers, const std::string& what,
             const char* shortfall = "not every transfer went out");
  // Throws ExecError when a transfer failed since the last check.
  void Check(const std::string& what);

  BoardSession& held_;
  std::string defFilePath_;
  std::string firmware_;
};

}  // namespace scpi
