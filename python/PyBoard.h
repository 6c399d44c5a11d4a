#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chip/modRampParams.h"
#include "regmap/ChipRegs.h"
#include "regmap/Decimal.h"
#include "session/BoardSession.h"
#include "session/SessionOps.h"

class SharedSimUsbBackend;

// The Python module's hold on one board: a board session (with an identity of its own and its instance socket for as
// long as the board is held) over the USB layer or the simulated boards shared with the program, and the chip
// operations the module offers on it. Every operation is the session's (session/SessionOps.h), as the command-line
// tool's are, so Python sends the same transfers as qd4107ctl and the windows. Failures throw OpError; the binding
// turns its kind into the Python exception.
//
// Thread use: one board may be used from any thread, one call at a time (a lock per board); calls on different
// boards run in parallel. Opening and closing are serialised across all boards, since the claim swaps the
// process's notifier.

// The register map definition file the module uses: beside the module (a build tree), else in the data folder of
// the installation the module belongs to.
std::string ModuleDefFile();

// Every board with firmware revision and owner, as `qd4107ctl list` lists them; a board this process holds through a
// PyBoard is the caller's own (OwnerKind::This). `sim`: the shared simulated boards instead of USB, at least `simCount`
// of them, with the reference clock `refClkMHz` fitted when given (as qd4107ctl --sim=N,REFCLK=...). `notices` takes
// what the user should hear about the shared boards (a temp folder serving for a missing run-time folder).
std::vector<BoardInfo> ListAllBoards(bool sim, int simCount = 1, std::optional<double> refClkMHz = {},
                                     std::vector<std::string>* notices = nullptr);

// The external clock (MHz) a board is opened with when none is given: the one the program stored, else 250, as the
// tool takes it. Throws OpError(BadValue) when the stored one is out of range.
double StoredOrDefaultExternalClockMHz();

// The message box the core showed on this thread during its last board call; empty when it showed none (a ramp
// entry's clipping note).
std::string LastCoreMessage();

struct PyOpenOptions {
  std::optional<int> slot;  // nothing: the first free board
  bool sim = false;
  int simCount = 1;                 // sim: at least this many simulated boards (made when missing)
  std::optional<double> refClkMHz;  // sim: the reference clock fitted on every simulated board
  double extClockMHz = 250;
  bool force = false;      // take a board another running instance owns (with a slot only)
  double waitSeconds = 5;  // for a board another qd4107ctl, qd4107d or Python session holds
  // Told each release of the board, from the thread that releases it (the GIL may be held or not): "released board 0
  // (Ezssp-0)".
  std::function<void(const std::string&)> onRelease;
};

// What a board was opened as, kept for repr() after it is closed.
struct PyBoardName {
  int slot = -1;
  std::string device;
  uint32_t identity = 0;
  bool sim = false;
};

class PyBoard {
 public:
  explicit PyBoard(const PyOpenOptions& options);
  ~PyBoard();
  PyBoard(const PyBoard&) = delete;
  PyBoard& operator=(const PyBoard&) = delete;

  // Releases the board; later calls throw OpError(NoBoard). Safe to call twice: returns whether this call released it.
  bool Close();
  bool IsOpen();
  const PyBoardName& Name() const { return name_; }
  // What the user should hear about the shared simulated boards, as the tool prints it (one line each).
  const std::vector<std::string>& Notices() const { return notices_; }

  int Slot();
  std::string Device();
  uint32_t Identity();
  std::string Firmware();

  // The register from the chip as binary text; `reg` by name or address text.
  std::string Read(const std::string& reg);
  // `value` (as qd4107ctl write takes it: "0x1F", "0b101") into the register, then an I/O update pulse when
  // `ioUpdate`.
  void Write(const std::string& reg, const std::string& value, bool ioUpdate);

  // The tool's tone (SetToneOp).
  ToneResult Tone(const ToneRequest& request);
  void SelectProfile(int profile);
  // The chip's active profile (0..7).
  int ActiveProfile();
  // The single tone's tuning word (register 3) and the system clock (MHz) it runs at, both from the chip.
  std::pair<uint32_t, double> ToneWord();
  // The single tone's phase word (register 4) written alone, then I/O update. OpError(BadValue) outside 0..16383.
  void SetPhaseWord(int word);

  // A typed entry into one ramp field (its entry rule at the present system clock); returns word and shown text.
  RampEntry EnterRamp(RampField field, const std::string& text);
  void LoadRamp(bool ioUpdate);

  // M and N as decimal text.
  void Modulus(const std::string& m, const std::string& n, bool load, bool ioUpdate);
  // The 10-bit DAC full-scale current word of register 2, read from the chip / written (read-modify-write).
  int DacWord();
  void SetDacWord(int word, bool ioUpdate);

  // One bit field of a register read from the chip / set there (read-modify-write, then I/O update when asked).
  uint64_t Field(const RegField& field);
  void SetField(const RegField& field, uint64_t value, bool ioUpdate);
  // Several fields of one register in one write; OpError(BadValue) for a value wider than its field.
  void SetFields(const std::vector<std::pair<RegField, uint64_t>>& fields, bool ioUpdate);

  double ExternalClockMHz();
  void SetExternalClockMHz(double mhz);
  // The system clock (MHz) from register 1 as the chip has it and the external clock.
  double SysClockMHz();
  bool PllLocked();

  void Reset();
  void IOUpdate();
  // Returns what loaded but looks wrong, one line each as the tool prints it ("<path>: line 7: ...").
  std::vector<std::string> LoadSetupFile(const std::string& path);
  void SaveSetupFile(const std::string& path);

  // Simulated boards only: the n-th bulk transfer from now fails (this process's fault plan).
  void FailNthTransfer(int n);

 private:
  BoardSession& B();
  // Runs `f` on the held board under its lock, giving a failure the message box the core showed on this thread.
  template <class F>
  auto Locked(F&& f);

  std::mutex mutex_;
  PyBoardName name_;
  std::vector<std::string> notices_;
  std::function<void(const std::string&)> onRelease_;
  std::unique_ptr<UsbBackend> backend_;
  SharedSimUsbBackend* sim_ = nullptr;
  std::unique_ptr<BoardSession> board_;
};
