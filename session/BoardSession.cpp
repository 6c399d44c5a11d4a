#include "session/BoardSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/OpError.h"
#include "chip/RegisterText.h"
#include "regmap/cRegMap.h"
#include "sim/SharedSimUsbBackend.h"
#include "usb/BoardClaim.h"
#include "usb/InstanceSocket.h"

namespace {

bool KnowsHostIDs(const std::string& firmware) { return FirmwareVersionNumber(firmware) >= kHostIDFirmwareVersion; }

OwnerKind KindOf(const BoardOwner& owner) {
  if (owner.text == "Unused") return OwnerKind::Free;
  if (owner.text == "Using") return OwnerKind::This;
  if (owner.text == "NA" || owner.text == "ENA") return OwnerKind::Unknown;
  if (owner.text.ends_with(kNotRunning)) return OwnerKind::NotRunning;
  return OwnerKind::Other;
}

// A non-zero identity no board carries now: each run of the tool is an instance of its own.
uint32_t ChooseIdentity(const std::set<uint32_t>& taken) {
  std::random_device source;
  for (;;) {
    const uint32_t id = source();
    if (id != 0 && taken.count(id) == 0) return id;
  }
}

std::string BoardName(const BoardInfo& b) { return "board " + std::to_string(b.slot) + " (" + b.device + ")"; }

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

const char* OwnerKindName(OwnerKind kind) {
  switch (kind) {
    case OwnerKind::Free:
      return "free";
    case OwnerKind::This:
      return "this";
    case OwnerKind::Other:
      return "other";
    case OwnerKind::NotRunning:
      return "not_running";
    case OwnerKind::Unknown:
      break;
  }
  return "unknown";
}

std::optional<uint32_t> TakenBy(clsEZUSB& usb, int index, uint32_t identity) {
  // A board that goes away in the middle of this is the USB layer's to report, not a message box's.
  RecordingNotifier quiet;
  ScopedNotifier scope(quiet);
  uint32_t owner = 0;
  if (index < 0 || usb.GetHostID(index, owner) != 1 || owner == identity) return std::nullopt;
  return owner;
}

std::vector<BoardInfo> ListBoards(clsEZUSB& usb, uint32_t identity) {
  usb.GetDevices();
  std::vector<BoardInfo> boards;
  for (int i = 0; i < usb.DeviceCount(); ++i) {
    BoardInfo b;
    usb.GetDriverName(i, b.device);
    b.slot = UsbSlotOfDeviceName(b.device);
    b.firmware = usb.GetFirmWareVersion(i);
    b.owner = ReadBoardOwner(usb, i, b.firmware, identity);
    b.kind = KindOf(b.owner);
    boards.push_back(b);
  }
  return boards;
}

BoardSession::BoardSession(UsbBackend& backend, const SessionOptions& options) : watch_(backend), usb_(watch_) {
  // A claim that fails leaves the shared simulated boards as the front end found them: no board made for it stays
  // behind (qd4107ctl --sim=3 --board 5, Python's open(board=5, sim=True)), no reference clock it fitted.
  auto* shared = dynamic_cast<SharedSimUsbBackend*>(&backend);
  try {
    Open(options);
  } catch (...) {
    Release();
    if (shared) shared->UndoAttach();
    throw;
  }
  if (shared) shared->KeepAttach();
}

void BoardSession::Open(const SessionOptions& options) {
  usb_.SetVendorID(BoardVendorID());
  usb_.SetProductID(kBoardProductID);
  board_ = std::make_unique<cQD4107EvalBd>(usb_, options.defFilePath);
  board_->SetConnectedQuery([this] { return claimed_; });
  if (!board_->RegMapCur().RegMapDefFileLoaded())
    throw OpError(ErrorKind::Failure, "the register map definition file " + options.defFilePath + " cannot be read");
  // The lines a reset pulse leaves as the program's main window restores them.
  board_->AddAfterResetListener([this] { RestoreLinesAfterReset(*board_); });
  Claim(options);
  UsbBatch batch(watch_);
  board_->SetExternalClkFreq(options.externalClkMHz);
  AttachBoardLines(*board_);
  CheckTransfers("taking up the board's control lines");
  if (options.readControlRegister) ReadRegister(0);
}

BoardSession::~BoardSession() {
  try {
    Release();
  } catch (...) {
  }
}

void BoardSession::Claim(const SessionOptions& options) {
  if (!usb_.USBDriverInstalled())
    throw OpError(ErrorKind::NoBoard, "the USB layer cannot be used (libusb did not start)");
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::duration<double>(std::max(0.0, options.waitSeconds));
  std::string busy;
  while (!TryClaim(options, busy)) {
    if (const int signal = StopRequested())
      throw OpError(ErrorKind::Interrupted,
                    "interrupted while waiting for " + busy + " (signal " + std::to_string(signal) + ")",
                    {.signal = signal});
    if (std::chrono::steady_clock::now() >= deadline) {
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", waited);
      // The lock is every claiming front end's (qd4107ctl, qd4107d, the Python module): name the holder when it told.
      const std::string holder = busyBy_.empty() ? "another run of qd4107ctl" : busyBy_;
      throw OpError(ErrorKind::BoardTaken,
                    busy + " is held by " + holder + " (waited " + seconds + " s; " + options.waitHint + ")",
                    {.slot = busySlot_, .ownerId = busyOwner_.id, .ownerName = busyOwner_.name});
    }
    // Only the lock is watched while it is held: a whole new attempt would take the shared boards' lock from the
    // run that holds the board, on every turn.
    BoardLock probe;
    while (!probe.TryLock(busyLock_) && std::chrono::steady_clock::now() < deadline && StopRequested() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool BoardSession::TryClaim(const SessionOptions& options, std::string& busy) {
  // One visit for the whole attempt: on shared boards nobody else's transfers come between the look and the claim.
  UsbBatch batch(watch_);
  busy.clear();
  const std::vector<BoardInfo> boards = ListBoards(usb_, 0);
  if (boards.empty()) {
    const std::string access = AccessProblemText(usb_);
    throw OpError(ErrorKind::NoBoard, access.empty() ? "no evaluation board found" : access);
  }
  if (identity_ == 0) {
    std::set<uint32_t> owners;
    for (const auto& b : boards) owners.insert(b.OwnerId());
    identity_ = options.identity != 0 ? options.identity : ChooseIdentity(owners);
    // Heard while the board is held, so that nobody takes this run for one that has ended.
    listener_ = std::make_unique<InstanceListener>(identity_, options.ownerName);
  }
  std::string present, owners;
  for (size_t i = 0; i < boards.size(); ++i) {
    const BoardInfo& b = boards[i];
    present += (present.empty() ? "" : ", ") + std::to_string(b.slot);
    if (options.slot && b.slot != *options.slot) continue;
    if (!lock_.TryLock(watch_.BoardLockPath(b.slot))) {
      busy = BoardName(b);
      busyLock_ = watch_.BoardLockPath(b.slot);
      busyBy_ = b.owner.name.empty() ? "" : "instance " + OwnerText(b.owner);
      busyOwner_ = b.owner;
      busySlot_ = b.slot;
      if (options.slot) return false;
      continue;
    }
    // Read again under the lock: the list is a moment old.
    BoardInfo now = b;
    now.owner = ReadBoardOwner(usb_, static_cast<int>(i), b.firmware, identity_);
    now.kind = KindOf(now.owner);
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
      if (now.owner.text == "ENA")
        throw OpError(ErrorKind::Transfer, "the owner of " + BoardName(now) + " cannot be read", {.slot = now.slot});
      throw OpError(ErrorKind::BoardTaken,
                    BoardName(now) + " is in use by instance " + OwnerText(now.owner) + " (" + options.forceHint + ")",
                    {.slot = now.slot, .ownerId = now.owner.id, .ownerName = now.owner.name});
    }
    owners += (owners.empty() ? "" : ", ") + BoardName(now) + " by instance " + OwnerText(now.owner);
  }
  if (!busy.empty()) return false;
  if (options.slot)
    throw OpError(ErrorKind::NoBoard,
                  "no board in slot " + std::to_string(*options.slot) + " (boards in slots " + present + ")");
  throw OpError(ErrorKind::BoardTaken, "every board is in use: " + owners + " (" + options.forceAnyHint + ")");
}

bool BoardSession::ClaimIfAllowed(const BoardInfo& board, int index, bool force) {
  // An owner that has ended without letting go holds nothing: its board is as good as free.
  const bool allowed = board.kind == OwnerKind::Free || board.kind == OwnerKind::This ||
                       board.kind == OwnerKind::NotRunning || (force && board.kind == OwnerKind::Other) ||
                       board.owner.text == "NA";
  if (!allowed) return false;
  if (usb_.SelectDevice(index, identity_) != 1)
    throw OpError(ErrorKind::Transfer, "the claim could not be written to " + BoardName(board), {.slot = board.slot});
  return true;
}

void BoardSession::CheckClaimHeld() {
  // Two instances claiming one free board at the same moment both succeed and the later write wins: ask again.
  if (!KnowsHostIDs(firmware_)) return;
  uint32_t owner = 0;
  if (usb_.GetHostID(index_, owner) != 1) CheckTransfers("reading the board's owner back");
  if (owner != identity_)
    ThrowTaken("board " + std::to_string(slot_) + " (" + device_ + ") was claimed at the same moment by instance " +
                   std::to_string(owner),
               owner);
}

void BoardSession::CheckStillOwned(const std::string& what) {
  if (!claimed_ || !KnowsHostIDs(firmware_)) return;
  const int failuresBefore = watch_.FailedTransfers();
  const std::optional<uint32_t> taker = TakenBy(usb_, index_, identity_);
  if (watch_.FailedTransfers() > failuresBefore) watch_.ClearFailures();
  if (taker)
    ThrowTaken("board " + std::to_string(slot_) + " (" + device_ + ") was taken by instance " + std::to_string(*taker) +
                   " while " + what,
               *taker);
}

void BoardSession::Release() {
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

void BoardSession::CheckTransfers(const std::string& what) {
  if (watch_.FailedTransfers() == 0) return;
  watch_.ClearFailures();
  if (const int signal = StopRequested())
    throw OpError(ErrorKind::Interrupted, "interrupted while " + what + " (signal " + std::to_string(signal) + ")",
                  {.slot = slot_, .signal = signal});
  // A board that another instance took meanwhile is not a failed transfer: nothing half-done is ours to report.
  CheckStillOwned(what);
  std::string message = "a transfer to board " + std::to_string(slot_) + " (" + device_ + ") failed while " + what;
  if (!notes_.boxes.empty()) message += ": " + OneLine(notes_.boxes.back().text);
  throw OpError(ErrorKind::Transfer, message, {.slot = slot_});
}

std::string BoardSession::ReadRegister(int address) {
  std::string bits;
  const bool ok = ::ReadRegister(*board_, address, bits);
  CheckTransfers("reading " + RegisterLabel(board_->RegMapCur(), address));
  if (!ok)
    throw OpError(ErrorKind::Transfer, RegisterLabel(board_->RegMapCur(), address) + " could not be read",
                  {.slot = slot_});
  return bits;
}

void BoardSession::PulseIOUpdate() {
  board_->PulseIOUpdate();
  CheckTransfers("pulsing I/O update");
}

std::vector<std::string> BoardSession::Messages() const {
  std::vector<std::string> out;
  for (const auto& b : notes_.boxes) out.push_back(OneLine(b.text));
  return out;
}

void BoardSession::ThrowTaken(const std::string& message, uint32_t owner) {
  // Named as a list names it, so that the user sees who holds the board now.
  const InstanceOwnerInfo seen = InstanceOwner(owner, usb_.OwnersAreLocal());
  throw OpError(ErrorKind::BoardTaken, message, {.slot = slot_, .ownerId = owner, .ownerName = seen.name});
}
