#include "tools/CtlBoard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "regmap/cRegMap.h"
#include "tools/CtlErrors.h"
#include "tools/CtlValues.h"
#include "usb/BoardClaim.h"
#include "usb/InstanceSocket.h"

namespace {

bool KnowsHostIDs(const std::string& firmware) { return FirmwareVersionNumber(firmware) >= kHostIDFirmwareVersion; }

std::string OwnerKind(const std::string& ownerText) {
  if (ownerText == "Unused") return "free";
  if (ownerText == "Using") return "this";
  if (ownerText == "NA" || ownerText == "ENA") return "unknown";
  if (ownerText.ends_with(kNotRunning)) return "not_running";
  return "other";
}

// A non-zero identity no board carries now: each run of the tool is an instance of its own.
uint32_t ChooseIdentity(const std::set<uint32_t>& taken) {
  std::random_device source;
  for (;;) {
    const uint32_t id = source();
    if (id != 0 && taken.count(id) == 0) return id;
  }
}

std::string BoardName(const CtlBoardInfo& b) { return "board " + std::to_string(b.slot) + " (" + b.device + ")"; }

}  // namespace

std::string OneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ShownOwner(const CtlBoardInfo& board) {
  return board.ownerName.empty() ? board.ownerText : board.ownerText + " (" + board.ownerName + ")";
}

std::vector<CtlBoardInfo> ListBoards(clsEZUSB& usb, uint32_t identity) {
  usb.GetDevices();
  std::vector<CtlBoardInfo> boards;
  for (int i = 0; i < usb.DeviceCount(); ++i) {
    CtlBoardInfo b;
    usb.GetDriverName(i, b.device);
    b.slot = UsbSlotOfDeviceName(b.device);
    b.firmware = usb.GetFirmWareVersion(i);
    const BoardOwner owner = ReadBoardOwner(usb, i, b.firmware, identity);
    b.ownerText = owner.text;
    b.ownerName = owner.name;
    b.owner = OwnerKind(b.ownerText);
    if (b.owner != "unknown") b.ownerId = owner.id;
    boards.push_back(b);
  }
  return boards;
}

CtlBoard::CtlBoard(UsbBackend& backend, const CtlBoardOptions& options) : watch_(backend), usb_(watch_) {
  usb_.SetVendorID(BoardVendorID());
  usb_.SetProductID(kBoardProductID);
  board_ = std::make_unique<cQD4107EvalBd>(usb_, options.defFilePath);
  board_->SetConnectedQuery([this] { return claimed_; });
  if (!board_->RegMapCur().RegMapDefFileLoaded())
    throw CtlError(kExitFailure, "the register map definition file " + options.defFilePath + " cannot be read");
  // The lines a reset pulse leaves as the program's main window restores them.
  board_->AddAfterResetListener([this] { RestoreLinesAfterReset(*board_); });
  try {
    Claim(options);
    UsbBatch batch(watch_);
    board_->SetExternalClkFreq(options.externalClkMHz);
    AttachBoardLines(*board_);
    CheckTransfers("taking up the board's control lines");
    if (options.readControlRegister) ReadRegister(0);
  } catch (...) {
    Release();
    throw;
  }
}

CtlBoard::~CtlBoard() {
  try {
    Release();
  } catch (...) {
  }
}

void CtlBoard::Claim(const CtlBoardOptions& options) {
  if (!usb_.USBDriverInstalled()) throw CtlError(kExitNoBoard, "the USB layer cannot be used (libusb did not start)");
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration<double>(std::max(0.0, options.waitSeconds));
  std::string busy;
  while (!TryClaim(options, busy)) {
    if (const int signal = StopRequested())
      throw CtlError(128 + signal,
                     "interrupted while waiting for " + busy + " (signal " + std::to_string(signal) + ")");
    if (std::chrono::steady_clock::now() >= deadline) {
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", waited);
      // The lock is every claiming front end's (qd4107ctl, qd4107d, the Python module): name the holder when it told.
      const std::string holder = busyBy_.empty() ? "another run of qd4107ctl" : busyBy_;
      throw CtlError(kExitBoardTaken,
                     busy + " is held by " + holder + " (waited " + seconds + " s; --wait SECONDS waits longer)");
    }
    // Only the lock is watched while it is held: a whole new attempt would take the shared boards' lock from the
    // run that holds the board, on every turn.
    CtlBoardLock probe;
    while (!probe.TryLock(busyLock_) && std::chrono::steady_clock::now() < deadline && StopRequested() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CtlBoard::TryClaim(const CtlBoardOptions& options, std::string& busy) {
  // One visit for the whole attempt: on shared boards nobody else's transfers come between the look and the claim.
  UsbBatch batch(watch_);
  busy.clear();
  const std::vector<CtlBoardInfo> boards = ListBoards(usb_, 0);
  if (boards.empty()) {
    const std::string access = AccessProblemText(usb_);
    throw CtlError(kExitNoBoard, access.empty() ? "no evaluation board found" : access);
  }
  if (identity_ == 0) {
    std::set<uint32_t> owners;
    for (const auto& b : boards) owners.insert(b.ownerId);
    identity_ = options.identity != 0 ? options.identity : ChooseIdentity(owners);
    // Heard while the board is held, so that nobody takes this run for one that has ended.
    listener_ = std::make_unique<InstanceListener>(identity_, options.ownerName);
  }
  std::string present, owners;
  for (size_t i = 0; i < boards.size(); ++i) {
    const CtlBoardInfo& b = boards[i];
    present += (present.empty() ? "" : ", ") + std::to_string(b.slot);
    if (options.slot && b.slot != *options.slot) continue;
    if (!lock_.TryLock(watch_.BoardLockPath(b.slot))) {
      busy = BoardName(b);
      busyLock_ = watch_.BoardLockPath(b.slot);
      busyBy_ = b.ownerName.empty() ? "" : "instance " + ShownOwner(b);
      if (options.slot) return false;
      continue;
    }
    // Read again under the lock: the list is a moment old.
    CtlBoardInfo now = b;
    const BoardOwner owner = ReadBoardOwner(usb_, static_cast<int>(i), b.firmware, identity_);
    now.ownerText = owner.text;
    now.ownerName = owner.name;
    now.owner = OwnerKind(now.ownerText);
    if (ClaimIfAllowed(now, static_cast<int>(i), options.force && options.slot.has_value())) {
      claimed_ = true;
      firmware_ = b.firmware;
      device_ = usb_.DriverName();
      index_ = usb_.GetDeviceIndex(device_);
      slot_ = UsbSlotOfDeviceName(device_);
      watch_.Watch(device_);
      CheckClaimHeld();
      return true;
    }
    lock_.Unlock();
    if (options.slot) {
      if (now.ownerText == "ENA") throw CtlError(kExitTransfer, "the owner of " + BoardName(now) + " cannot be read");
      throw CtlError(kExitBoardTaken,
                     BoardName(now) + " is in use by instance " + ShownOwner(now) + " (--force takes it over)");
    }
    owners += (owners.empty() ? "" : ", ") + BoardName(now) + " by instance " + ShownOwner(now);
  }
  if (!busy.empty()) return false;
  if (options.slot)
    throw CtlError(kExitNoBoard,
                   "no board in slot " + std::to_string(*options.slot) + " (boards in slots " + present + ")");
  throw CtlError(kExitBoardTaken, "every board is in use: " + owners + " (--board N --force takes one over)");
}

bool CtlBoard::ClaimIfAllowed(const CtlBoardInfo& board, int index, bool force) {
  // An owner that has ended without letting go holds nothing: its board is as good as free.
  const bool allowed = board.owner == "free" || board.owner == "this" || board.owner == "not_running" ||
                       (force && board.owner == "other") || board.ownerText == "NA";
  if (!allowed) return false;
  if (usb_.SelectDevice(index, identity_) != 1)
    throw CtlError(kExitTransfer, "the claim could not be written to " + BoardName(board));
  return true;
}

void CtlBoard::CheckClaimHeld() {
  // Two instances claiming one free board at the same moment both succeed and the later write wins: ask again.
  if (!KnowsHostIDs(firmware_)) return;
  uint32_t owner = 0;
  if (usb_.GetHostID(index_, owner) != 1) CheckTransfers("reading the board's owner back");
  if (owner != identity_)
    throw CtlError(kExitBoardTaken, "board " + std::to_string(slot_) + " (" + device_ +
                                        ") was claimed at the same moment by instance " + std::to_string(owner));
}

void CtlBoard::CheckStillOwned(const std::string& what) {
  if (!claimed_ || !KnowsHostIDs(firmware_)) return;
  uint32_t owner = 0;
  const int failuresBefore = watch_.FailedTransfers();
  const bool read = usb_.GetHostID(index_, owner) == 1;
  if (watch_.FailedTransfers() > failuresBefore) watch_.ClearFailures();
  if (read && owner != identity_)
    throw CtlError(kExitBoardTaken, "board " + std::to_string(slot_) + " (" + device_ + ") was taken by instance " +
                                        std::to_string(owner) + " while " + what);
}

void CtlBoard::Release() {
  if (!claimed_) {
    watch_.Shut();
    lock_.Unlock();
    listener_.reset();
    return;
  }
  claimed_ = false;
  watch_.SetReleasing(true);
  {
    UsbBatch batch(watch_);
    // Only our own claim is given up: a board another instance has since taken over stays theirs.
    uint32_t owner = 0;
    const bool knows = KnowsHostIDs(firmware_);
    if (!knows || (usb_.GetHostID(index_, owner) == 1 && owner == identity_)) usb_.SetHostID(index_, 0);
  }
  // The USB object's own release on destruction writes 0 whoever owns the board: it reaches the board no more.
  watch_.Shut();
  lock_.Unlock();
  listener_.reset();
}

void CtlBoard::CheckTransfers(const std::string& what) {
  if (watch_.FailedTransfers() == 0) return;
  watch_.ClearFailures();
  if (const int signal = StopRequested())
    throw CtlError(128 + signal, "interrupted while " + what + " (signal " + std::to_string(signal) + ")");
  // A board that another instance took meanwhile is not a failed transfer: nothing half-done is ours to report.
  CheckStillOwned(what);
  std::string message = "a transfer to board " + std::to_string(slot_) + " (" + device_ + ") failed while " + what;
  if (!notes_.boxes.empty()) message += ": " + OneLine(notes_.boxes.back().text);
  throw CtlError(kExitTransfer, message);
}

std::string CtlBoard::ReadRegister(int address) {
  std::string bits;
  const bool ok = ::ReadRegister(*board_, address, bits);
  CheckTransfers("reading " + RegisterLabel(board_->RegMapCur(), address));
  if (!ok) throw CtlError(kExitTransfer, RegisterLabel(board_->RegMapCur(), address) + " could not be read");
  return bits;
}

void CtlBoard::PulseIOUpdate() {
  board_->PulseIOUpdate();
  CheckTransfers("pulsing I/O update");
}

std::vector<std::string> CtlBoard::Messages() const {
  std::vector<std::string> out;
  for (const auto& b : notes_.boxes) out.push_back(OneLine(b.text));
  return out;
}
