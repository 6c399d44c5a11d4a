#include "usb/BoardClaim.h"

#include "base/Notifier.h"
#include "usb/InstanceSocket.h"
#include "usb/clsEZUSB.h"

ClaimOutcome ClaimFirstFreeBoard(clsEZUSB& usb, uint32_t identity, const std::function<bool()>& choose) {
  usb.GetDevices();
  if (usb.DeviceCount() == 0)
    return usb.DevicesWithoutAccess().empty() ? ClaimOutcome::NoBoard : ClaimOutcome::NoAccess;
  // One variable for the whole walk: a failed read leaves the previous board's owner in it.
  uint32_t hostID = 0;
  for (int i = 0; i < usb.DeviceCount(); ++i) {
    usb.GetHostID(i, hostID);
    if (hostID == 0 || OwnerHasEnded(usb, hostID)) {
      usb.SelectDevice(i, identity, true);
      return ClaimOutcome::Claimed;
    }
  }
  if (!choose) return ClaimOutcome::NotChosen;
  if (choose()) {
    notifier().MsgBox(
        "The evaluation board that you have selected is being\r\nused by another instance of the evaluation "
        "software.\r\n\r\nStatus polling has been turned off as a precaution.",
        "Warning", MsgIcon::Warning);
    return ClaimOutcome::ChosenInUse;
  }
  notifier().MsgBox("An evaluation board wasn't selected!", {}, MsgIcon::Warning);
  return ClaimOutcome::NotChosen;
}

namespace {
// The fix for a board this user may not open: the rule that gives the user at the seat access, and its reload.
constexpr const char* kUdevRule = "70-qd4107.rules";
constexpr const char* kReloadRules = "sudo udevadm control --reload-rules";
}  // namespace

std::string AccessProblemText(clsEZUSB& usb) {
  const std::vector<std::string> denied = usb.DevicesWithoutAccess();
  if (denied.empty()) return {};
  return "Evaluation Board found (" + denied.front() + ") but this user may not open it: install the udev rule " +
         kUdevRule + " in /etc/udev/rules.d (the package puts it in /usr/lib/udev/rules.d), run '" + kReloadRules +
         "' and plug the board in again.";
}

std::string AccessProblemStatus(clsEZUSB& usb) {
  if (usb.DevicesWithoutAccess().empty()) return {};
  return std::string("No permission: install ") + kUdevRule + ", reload the udev rules";
}

BoardOwner ReadBoardOwner(clsEZUSB& usb, int index, const std::string& firmwareVersion, uint32_t identity) {
  BoardOwner owner;
  if (FirmwareVersionNumber(firmwareVersion) < kHostIDFirmwareVersion) {
    owner.text = "NA";
    return owner;
  }
  if (usb.GetHostID(index, owner.id) != 1) {
    owner.id = 0;
    owner.text = "ENA";
    return owner;
  }
  if (owner.id == 0 || owner.id == identity) {
    owner.text = owner.id == 0 ? "Unused" : "Using";
    return owner;
  }
  const InstanceOwnerInfo seen = InstanceOwner(owner.id, usb.OwnersAreLocal());
  owner.text = std::to_string(owner.id);
  if (seen.liveness == OwnerLiveness::NotRunning) owner.text += kNotRunning;
  owner.name = seen.name;
  return owner;
}

std::string OwnerText(const BoardOwner& owner) {
  return owner.name.empty() ? owner.text : owner.text + " (" + owner.name + ")";
}

std::string OwnerText(clsEZUSB& usb, int index, const std::string& firmwareVersion, uint32_t identity) {
  return OwnerText(ReadBoardOwner(usb, index, firmwareVersion, identity));
}

bool OwnerHasEnded(clsEZUSB& usb, uint32_t id) {
  return id != 0 && InstanceLiveness(id, usb.OwnersAreLocal()) == OwnerLiveness::NotRunning;
}
