#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Notifier.h"
#include "session/BoardLock.h"
#include "session/WatchedBackend.h"
#include "usb/BoardClaim.h"
#include "usb/InstanceSocket.h"
#include "usb/clsEZUSB.h"

class cQD4107EvalBd;

// The product ID of a programmed board.
inline constexpr int kBoardProductID = 0xEE13;

// Who owns a board, as seen by the one who looks.
enum class OwnerKind {
  Free,        // nobody
  This,        // the looker itself
  Other,       // another instance that runs (or that cannot be asked)
  NotRunning,  // another instance of this user's that has ended without letting go: as good as free
  Unknown,     // firmware without host IDs, or a host ID that cannot be read
};
// "free", "this", "other", "not_running", "unknown": the names scripts read (qd4107ctl list --json, Python).
const char* OwnerKindName(OwnerKind kind);

// One board in a list of boards.
struct BoardInfo {
  int slot = -1;         // device slot 0..8 ("Ezssp-2" is slot 2)
  std::string device;    // device name
  std::string firmware;  // "major.minor"
  BoardOwner owner;      // the owner as the board list reads it (text, name, identity)
  OwnerKind kind = OwnerKind::Unknown;

  // The owner's identity, 0 when free or unknown.
  uint32_t OwnerId() const { return kind == OwnerKind::Unknown ? 0 : owner.id; }
};

// Every board the USB layer finds, with its owner as seen by `identity`. Enumerates first.
std::vector<BoardInfo> ListBoards(clsEZUSB& usb, uint32_t identity);

// Whether the board at `index` now carries another identity than `identity`: that identity, or nothing while it is
// still ours or cannot be read (a board that has gone is the USB layer's to report). Shows no message box.
std::optional<uint32_t> TakenBy(clsEZUSB& usb, int index, uint32_t identity);

// The longest wait for a board another session holds that a front end takes (a day, in seconds).
inline constexpr int kMaxWaitSeconds = 86400;

struct SessionOptions {
  std::string defFilePath;              // the register map definition file
  std::optional<int> slot;              // the board to use; nothing: the first free one
  bool force = false;                   // take a board another instance owns
  double externalClkMHz = 250;          // the clock the system clock is computed from
  uint32_t identity = 0;                // the host ID written into the board; 0: chosen at random, non-zero
  bool readControlRegister = true;      // read register 0 first (serial bit order, profile control)
  double waitSeconds = 5;               // how long to wait for a board that another session holds
  std::string ownerName = "qd4107ctl";  // the name others see this front end by while it holds the board
  std::string waitHint = "--wait SECONDS waits longer";           // how this front end's user waits longer
  std::string forceHint = "--force takes it over";                // ... takes the board asked for from another instance
  std::string forceAnyHint = "--board N --force takes one over";  // ... takes one when every board is in use
};

// A front end's hold on one board, from the claim to the release: the USB object over a watched backend and the
// board object with both register maps, which the chip operations are handed. The command-line tool, the instrument
// server and the Python module each hold their board through one.
//
// The constructor enumerates, claims the board with the session's own identity (the first free board, or the one
// asked for, refusing one owned by another instance unless forced), checks the claim held, takes up the board's lines
// without disturbing them (AttachBoardLines) and reads register 0. A board that another session holds is waited for
// (BoardLock), up to `waitSeconds`. A reset pulse is followed by the lines the program restores after it. The
// destructor releases the board: host ID 0, written only while the board still carries this identity.
// Failures throw OpError; a board that is (or becomes) another instance's is ErrorKind::BoardTaken (with the owner
// in the detail), never a transfer failure.
class BoardSession {
 public:
  BoardSession(UsbBackend& backend, const SessionOptions& options);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  cQD4107EvalBd& Board() { return *board_; }
  clsEZUSB& Usb() { return usb_; }
  // The backend the board is reached through (for batches of transfers: UsbBatch).
  UsbBackend& Backend() { return watch_; }
  int Slot() const { return slot_; }
  const std::string& Device() const { return device_; }
  const std::string& Firmware() const { return firmware_; }
  uint32_t Identity() const { return identity_; }
  bool Held() const { return claimed_; }

  // Throws OpError(Transfer) naming `what` (and the board's own message, if it gave one) when any transfer to the
  // board failed since the last check; OpError(Interrupted) when a signal asked to stop; OpError(BoardTaken) when
  // the board has meanwhile become another instance's.
  void CheckTransfers(const std::string& what);
  // Reads register `address` from the chip into both maps; returns its bits. Throws when the read fails.
  std::string ReadRegister(int address);
  // One I/O update pulse; throws when a send failed.
  void PulseIOUpdate();

  // What the core routines said through the notifier while the board was held (one line each).
  std::vector<std::string> Messages() const;

  // Releases the board now (the destructor does it otherwise). Safe to call twice.
  void Release();

 private:
  // Everything the constructor does but the clean-up of a failure.
  void Open(const SessionOptions& options);
  void Claim(const SessionOptions& options);
  // One attempt: claims a board and returns true, or returns false naming in `busy` a board that another session
  // holds (worth waiting for). Throws when no board can be had.
  bool TryClaim(const SessionOptions& options, std::string& busy);
  // Claims the board at list index `index` when its owner allows; false (nothing written) when it does not.
  bool ClaimIfAllowed(const BoardInfo& board, int index, bool force);
  void CheckClaimHeld();
  // Throws OpError(BoardTaken) when the board now carries another instance's identity.
  void CheckStillOwned(const std::string& what);
  [[noreturn]] void ThrowTaken(const std::string& message, uint32_t owner);

  BoardLock lock_;
  std::string busyLock_;  // the lock file of the board last found held by another session
  std::string busyBy_;    // who holds it, as far as its owner told: "instance 123 (qd4107d)" or empty
  BoardOwner busyOwner_;  // that owner
  int busySlot_ = -1;     // and that board's slot
  RecordingNotifier notes_;
  ScopedNotifier notifierScope_{notes_};
  WatchedBackend watch_;
  clsEZUSB usb_;
  std::unique_ptr<cQD4107EvalBd> board_;
  uint32_t identity_ = 0;
  int index_ = -1;  // list index of the claimed board
  int slot_ = -1;
  std::string device_;
  std::string firmware_;
  bool claimed_ = false;
  std::unique_ptr<InstanceListener> listener_;  // tells others that this session holds its board
};

// A one-line version of a message box text (line ends become spaces).
std::string OneLine(const std::string& text);
