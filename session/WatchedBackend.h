#pragma once

#include <set>
#include <string>

#include "session/StopRequest.h"
#include "usb/UsbBackend.h"

// A pass-through backend that watches one device: every failed step of a transfer to it (the open, the identity and
// pipe checks, the transfer itself) is counted, so that no front end reports success for an operation of which any
// transfer failed, whatever the board object's flag results say. After a stop request it lets no more transfers
// through (they fail and are counted), except while the board is being released.
class WatchedBackend : public UsbBackend {
 public:
  explicit WatchedBackend(UsbBackend& inner) : inner_(inner) {}

  // The device whose failures count ("Ezssp-0"); empty: none.
  void Watch(const std::string& deviceName) { watched_ = deviceName; }
  int FailedTransfers() const { return failures_; }
  void ClearFailures() { failures_ = 0; }
  // While set, transfers go through after a stop request too (releasing the board on the way out).
  void SetReleasing(bool releasing) { releasing_ = releasing; }
  // From now on no device opens: the session has let go of its board and reaches it no more.
  void Shut() { shut_ = true; }

  bool IsUsable() override { return inner_.IsUsable(); }
  UsbHandle Open(const std::string& deviceName) override;
  void Close(UsbHandle handle) override;
  bool GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) override;
  bool GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) override;
  bool BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) override;
  bool BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) override;
  bool GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                           std::vector<uint8_t>& descriptor) override;
  bool VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) override;
  std::vector<std::string> DevicesWithoutAccess() override { return inner_.DevicesWithoutAccess(); }
  void BeginBatch() override { inner_.BeginBatch(); }
  bool EndBatch() override { return inner_.EndBatch(); }
  std::string BoardLockPath(int slot) override { return inner_.BoardLockPath(slot); }
  bool OwnersAreLocal() override { return inner_.OwnersAreLocal(); }

 private:
  bool Watched(UsbHandle handle) const { return watchedHandles_.count(handle) > 0; }
  // Counts a failed step on a watched handle; returns `ok`.
  bool Note(UsbHandle handle, bool ok);
  bool Stopped() const { return StopRequested() != 0 && !releasing_; }

  UsbBackend& inner_;
  std::string watched_;
  std::set<UsbHandle> watchedHandles_;
  int failures_ = 0;
  bool releasing_ = false;
  bool shut_ = false;
};
