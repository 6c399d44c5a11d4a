#include "tools/CtlBoard.h"

#include <random>
#include <set>

#include "base/Globals.h"
#include "board/BoardStartup.h"
#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "regmap/cRegMap.h"
#include "tools/CtlErrors.h"
#include "tools/CtlValues.h"
#include "usb/BoardClaim.h"

namespace {

bool KnowsHostIDs(const std::string& firmware) { return FirmwareVersionNumber(firmware) >= kHostIDFirmwareVersion; }

std::string OwnerKind(const std::string& ownerText) {
  if (ownerText == "Unused") return "free";
  if (ownerText == "Using") return "this";
  if (ownerText == "NA" || ownerText == "ENA") return "unknown";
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

std::vector<CtlBoardInfo> ListBoards(clsEZUSB& usb, uint32_t identity) {
  usb.GetDevices();
  std::vector<CtlBoardInfo> boards;
  for (int i = 0; i < usb.DeviceCount(); ++i) {
    CtlBoardInfo b;
    usb.GetDriverName(i, b.device);
    b.slot = UsbSlotOfDeviceName(b.device);
    b.firmware = usb.GetFirmWareVersion(i);
    b.ownerText = OwnerText(usb, i, b.firmware, identity);
    b.owner = OwnerKind(b.ownerText);
    if (b.owner == "other") b.ownerId = static_cast<uint32_t>(std::stoul(b.ownerText));
    if (b.owner == "this") b.ownerId = identity;
    boards.push_back(b);
  }
  return boards;
}

CtlBoard::CtlBoard(UsbBackend& backend, const CtlBoardOptions& options) : watch_(backend), usb_(watch_) {
  usb_.SetVendorID(BoardVendorID());
  usb_.SetProductID(kBoardProductID);
  board_ = std::make_unique<cQD4107EvalBd>(usb_, options.defFilePath);
  if (!board_->RegMapCur().RegMapDefFileLoaded())
    throw CtlError(kExitFailure, "the register map definition file " + options.defFilePath + " cannot be read");
  // The lines a reset pulse leaves as the program's main window restores them.
  board_->AddAfterResetListener([this] { RestoreLinesAfterReset(*board_); });
  try {
    Claim(options);
    G().gEZUSB = &usb_;
    G().gEvalBd = board_.get();
    G().gUSBConnected = true;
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
  const std::vector<CtlBoardInfo> boards = ListBoards(usb_, 0);
  if (boards.empty()) {
    const std::string access = AccessProblemText(usb_);
    throw CtlError(kExitNoBoard, access.empty() ? "no evaluation board found" : access);
  }
  std::set<uint32_t> owners;
  for (const auto& b : boards) owners.insert(b.ownerId);
  identity_ = options.identity != 0 ? options.identity : ChooseIdentity(owners);
  if (options.slot)
    ClaimSlot(boards, *options.slot, options.force);
  else
    ClaimFirstFree();
  claimed_ = true;
  device_ = usb_.DriverName();
  index_ = usb_.GetDeviceIndex(device_);
  slot_ = UsbSlotOfDeviceName(device_);
  for (const auto& b : boards)
    if (b.device == device_) firmware_ = b.firmware;
  watch_.Watch(device_);
  CheckClaimHeld();
}

void CtlBoard::ClaimSlot(const std::vector<CtlBoardInfo>& boards, int slot, bool force) {
  std::string present;
  for (size_t i = 0; i < boards.size(); ++i) {
    const CtlBoardInfo& b = boards[i];
    present += (present.empty() ? "" : ", ") + std::to_string(b.slot);
    if (b.slot != slot) continue;
    if (b.owner == "other" && b.ownerId != identity_ && !force)
      throw CtlError(kExitBoardTaken,
                     BoardName(b) + " is in use by instance " + b.ownerText + " (--force takes it over)");
    if (b.ownerText == "ENA") throw CtlError(kExitTransfer, "the owner of " + BoardName(b) + " cannot be read");
    if (usb_.SelectDevice(static_cast<int>(i), identity_) != 1)
      throw CtlError(kExitTransfer, "the claim could not be written to " + BoardName(b));
    return;
  }
  throw CtlError(kExitNoBoard, "no board in slot " + std::to_string(slot) +
                                   (present.empty() ? std::string() : " (boards in slots " + present + ")"));
}

void CtlBoard::ClaimFirstFree() {
  if (ClaimFirstFreeBoard(usb_, identity_) == ClaimOutcome::Claimed) return;
  std::string owners;
  for (const CtlBoardInfo& b : ListBoards(usb_, identity_))
    owners += (owners.empty() ? "" : ", ") + BoardName(b) + " by instance " + b.ownerText;
  throw CtlError(kExitBoardTaken, "every board is in use: " + owners + " (--board N --force takes one over)");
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

void CtlBoard::Release() {
  if (!claimed_) {
    watch_.Shut();
    return;
  }
  claimed_ = false;
  watch_.SetReleasing(true);
  // Only our own claim is given up: a board another instance has since taken over stays theirs.
  uint32_t owner = 0;
  const bool knows = KnowsHostIDs(firmware_);
  if (!knows || (usb_.GetHostID(index_, owner) == 1 && owner == identity_)) usb_.SetHostID(index_, 0);
  // The USB object's own release on destruction writes 0 whoever owns the board: it reaches the board no more.
  watch_.Shut();
  if (G().gEZUSB == &usb_) {
    G().gEZUSB = nullptr;
    G().gEvalBd = nullptr;
    G().gUSBConnected = false;
  }
}

void CtlBoard::CheckTransfers(const std::string& what) {
  if (watch_.FailedTransfers() == 0) return;
  watch_.ClearFailures();
  if (const int signal = StopRequested())
    throw CtlError(128 + signal, "interrupted while " + what + " (signal " + std::to_string(signal) + ")");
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
