#include "session/WatchedBackend.h"

namespace {
int SlotOf(const std::string& name) { return UsbSlotOfDeviceName(name); }
}  // namespace

bool WatchedBackend::Note(UsbHandle handle, bool ok) {
  if (!ok && Watched(handle)) ++failures_;
  return ok;
}

UsbHandle WatchedBackend::Open(const std::string& deviceName) {
  if (shut_) return -1;
  const UsbHandle h = inner_.Open(deviceName);
  // Either base name reaches the same board.
  const bool watched = !watched_.empty() && SlotOf(deviceName) == SlotOf(watched_);
  if (watched && h <= 0) ++failures_;
  if (watched && h > 0) watchedHandles_.insert(h);
  return h;
}

void WatchedBackend::Close(UsbHandle handle) {
  watchedHandles_.erase(handle);
  inner_.Close(handle);
}

bool WatchedBackend::GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) {
  return Note(handle, inner_.GetDeviceDescriptor(handle, descriptor));
}

bool WatchedBackend::GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) {
  return Note(handle, inner_.GetPipeTable(handle, endpointAddresses));
}

bool WatchedBackend::BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) {
  if (Stopped()) {
    length = 0;
    return Note(handle, false);
  }
  return Note(handle, inner_.BulkRead(handle, pipe, buffer, length));
}

bool WatchedBackend::BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) {
  if (Stopped()) {
    length = 0;
    return Note(handle, false);
  }
  return Note(handle, inner_.BulkWrite(handle, pipe, buffer, length));
}

bool WatchedBackend::GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                                         std::vector<uint8_t>& descriptor) {
  return inner_.GetStringDescriptor(handle, index, languageId, descriptor);
}

bool WatchedBackend::VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) {
  return inner_.VendorRequest(handle, request, data, length);
}
