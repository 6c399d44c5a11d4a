#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Notifier.h"
#include "tools/CtlBoardLock.h"
#include "tools/WatchedBackend.h"
#include "usb/InstanceSocket.h"
#include "usb/clsEZUSB.h"

class cQD4107EvalBd;

// The product ID of a programmed board.
inline constexpr int kBoardProductID = 0xEE13;

// One board in the list of the command-line tool.
struct CtlBoardInfo {
  int slot = -1;          // device slot 0..8 ("Ezssp-2" is slot 2)
  std::string device;     // device name
  std::string firmware;   // "major.minor"
  std::string ownerText;  // "Unused", "Using", an identity (kNotRunning after one that has ended), "NA", "ENA"
  std::string ownerName;  // what a running owner calls itself ("qd4107d"); empty when it told none
  std::string owner;      // "free", "this", "other", "not_running" (an owner that has ended) or "unknown"
  uint32_t ownerId = 0;   // the owner's identity (0 when free or unknown)
};

// The owner as a list shows it: ownerText, with the owner's name in parentheses when it told one.
std::string ShownOwner(const CtlBoardInfo& board);

// Every board the USB layer finds, with its owner as seen by `identity`. Enumerates first.
std::vector<CtlBoardInfo> ListBoards(clsEZUSB& usb, uint32_t identity);

struct CtlBoardOptions {
  std::string defFilePath;              // the register map definition file
  std::optional<int> slot;              // the board to use; nothing: the first free one
  bool force = false;                   // take a board another instance owns
  double externalClkMHz = 250;          // the clock the system clock is computed from
  uint32_t identity = 0;                // the host ID written into the board; 0: chosen at random, non-zero
  bool readControlRegister = true;      // read register 0 first (serial bit order, profile control)
  double waitSeconds = 5;               // how long to wait for a board that another run of the tool holds
  std::string ownerName = "qd4107ctl";  // the name others see this front end by while it holds the board
};

// The tool's hold on one board, from the claim to the release: the USB object over a watched backend and the board
// object with both register maps, which the chip operations are handed.
//
// The constructor enumerates, claims the board with the tool's own identity (the first free board, or the one asked
// for, refusing one owned by another instance unless forced), checks the claim held, takes up the board's lines
// without disturbing them (AttachBoardLines) and reads register 0. A board that another run of the tool holds is
// waited for (CtlBoardLock), up to `waitSeconds`. A reset pulse is followed by the lines the program restores after
// it. The destructor releases the board: host ID 0, written only while the board still carries this identity.
// Failures throw CtlError; a board that is (or becomes) another instance's is kExitBoardTaken, never a transfer
// failure.
class CtlBoard {
 public:
  CtlBoard(UsbBackend& backend, const CtlBoardOptions& options);
  ~CtlBoard();
  CtlBoard(const CtlBoard&) = delete;
  CtlBoard& operator=(const CtlBoard&) = delete;

  cQD4107EvalBd& Board() { return *board_; }
  clsEZUSB& Usb() { return usb_; }
  // The backend the board is reached through (for batches of transfers: UsbBatch).
  UsbBackend& Backend() { return watch_; }
  int Slot() const { return slot_; }
  const std::string& Device() const { return device_; }
  uint32_t Identity() const { return identity_; }

  // Throws CtlError(kExitTransfer) naming `what` (and the board's own message, if it gave one) when any transfer to
  // the board failed since the last check.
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
  void Claim(const CtlBoardOptions& options);
  // One attempt: claims a board and returns true, or returns false naming in `busy` a board that another run holds
  // (worth waiting for). Throws when no board can be had.
  bool TryClaim(const CtlBoardOptions& options, std::string& busy);
  // Claims the board at list index `index` when its owner allows; false (nothing written) when it does not.
  bool ClaimIfAllowed(const CtlBoardInfo& board, int index, bool force);
  void CheckClaimHeld();
  // Throws CtlError(kExitBoardTaken) when the board now carries another instance's identity.
  void CheckStillOwned(const std::string& what);

  CtlBoardLock lock_;
  std::string busyLock_;  // the lock file of the board last found held by another run
  std::string busyBy_;    // who holds it, as far as its owner told: "instance 123 (qd4107d)" or empty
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
  std::unique_ptr<InstanceListener> listener_;  // tells others that this run holds its board
};

// A one-line version of a message box text (line ends become spaces).
std::string OneLine(const std::string& text);
