#include "usb/clsEZUSB.h"

#include <algorithm>
#include <charconv>

#include "base/Notifier.h"
#include "usb/FirmwareProtocol.h"

namespace {

constexpr uint16_t kLanguageEnglishUS = 1033;

uint16_t LittleEndian16(const std::array<uint8_t, 18>& d, int offset) {
  return static_cast<uint16_t>(d[offset] | (d[offset + 1] << 8));
}

void ShowReadOnlyMessage() {
  notifier().MsgBox("Sorry, this is a read only property!", "Can not set property value!", MsgIcon::Information,
                    MsgButtons::Ok);
}

}  // namespace

int GetLongByte(uint32_t v, int n) {
  if (n < 0 || n > 3) return 0;
  return static_cast<int>((v >> (8 * n)) & 0xFF);
}

uint32_t BytesToLong(const uint8_t* b) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

double FirmwareVersionNumber(const std::string& version) {
  double value = 0;
  // from_chars ignores the C locale, which a GUI program may have switched to a comma separator.
  const auto result = std::from_chars(version.data(), version.data() + version.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

clsEZUSB::clsEZUSB(UsbBackend& backend) : backend_(backend), vendorID_(BoardVendorID()) { USBDriverInstalled(); }

clsEZUSB::~clsEZUSB() {
  try {
    ReleaseOnDestruction();
  } catch (...) {
    // A destructor must not throw; the board simply stays claimed, as after an abnormal end.
  }
}

void clsEZUSB::ReleaseOnDestruction() {
  if (driverName_.empty() && !selected_) return;
  if (!IsConnected()) return;
  // The index is taken after the re-enumeration: boards unplugged meanwhile shift the list, and the index of the old
  // list could name another instance's board.
  const int idx = GetDeviceIndex(driverName_);
  if (idx == -1) return;
  if (FirmwareVersionNumber(GetFirmWareVersion(idx)) >= kHostIDFirmwareVersion) SetHostID(idx, 0);
}

void clsEZUSB::GetDriverName(int Index, std::string& sDrvrName) const { sDrvrName = NameOf(Index); }

std::string clsEZUSB::NameOf(int DeviceIndex) const {
  if (DeviceIndex < 0 || DeviceIndex >= deviceCount_) return {};
  return names_[DeviceIndex];
}

int clsEZUSB::GetDeviceIndex(const std::string& sDrvrName) const {
  for (int i = 0; i < deviceCount_; ++i)
    if (names_[i] == sDrvrName) return i;
  return -1;
}

void clsEZUSB::VendorRequest(int Request, int value, int index, int bDir, std::vector<uint8_t>& Data, int& DataLen) {
  const UsbHandle handle = backend_.Open(driverName_);
  if (handle <= 0) {
    DataLen = 0;
    return;
  }
  UsbVendorRequest request;
  request.direction = static_cast<uint8_t>(bDir);
  request.request = static_cast<uint8_t>(Request);
  request.value = static_cast<uint16_t>(value);
  request.index = static_cast<uint16_t>(index);
  uint32_t length = static_cast<uint32_t>(std::clamp<int64_t>(DataLen, 0, static_cast<int64_t>(Data.size())));
  const bool ok = backend_.VendorRequest(handle, request, Data.data(), length);
  DataLen = ok ? static_cast<int>(length) : 0;
  backend_.Close(handle);
}

UsbHandle clsEZUSB::OpenDriver(const std::string& sDriverName) { return backend_.Open(sDriverName); }

void clsEZUSB::CloseDriver(UsbHandle handle) {
  if (handle > 0) backend_.Close(handle);
}

bool clsEZUSB::GetPipeInfo(UsbHandle handle, std::vector<uint8_t>& endpoints) {
  return backend_.GetPipeTable(handle, endpoints);
}

int clsEZUSB::BulkXfer(int Pipe, uint8_t* XferBuff, int& XferBuffLen, const std::string& optDrvrName) {
  return Xfer(optDrvrName.empty() ? driverName_ : optDrvrName, Pipe, XferBuff, XferBuffLen);
}

int clsEZUSB::Xfer(const std::string& deviceName, int Pipe, uint8_t* buffer, int& length) {
  const char* failure = nullptr;
  bool ok = false;
  const UsbHandle handle = deviceName.empty() ? 0 : backend_.Open(deviceName);
  std::array<uint8_t, 18> descriptor{};
  std::vector<uint8_t> pipes;
  if (handle <= 0) {
    failure = "Error bad driver";
  } else if (!backend_.GetDeviceDescriptor(handle, descriptor) ||
             (LittleEndian16(descriptor, 10) != (productID_ & 0xFFFF) &&
              LittleEndian16(descriptor, 8) != (vendorID_ & 0xFFFF))) {
    failure = "Error at PID/VID";
  } else if (!GetPipeInfo(handle, pipes)) {
    failure = "Error at caller's pipe";
  } else if (Pipe < 0 || Pipe >= static_cast<int>(pipes.size())) {
    failure = "Error Illegal Pipe";
  } else if (length >= 0 && (buffer != nullptr || length == 0)) {
    uint32_t moved = static_cast<uint32_t>(length);
    // Bit 7 of the endpoint address marks an IN endpoint (board to host).
    ok = (pipes[Pipe] & 0x80) ? backend_.BulkRead(handle, Pipe, buffer, moved)
                              : backend_.BulkWrite(handle, Pipe, buffer, moved);
    length = static_cast<int>(std::min<uint32_t>(moved, static_cast<uint32_t>(length)));
  }
  // Closed on every path, failures included, so that a failing board does not pile up open handles.
  if (handle > 0) backend_.Close(handle);
  if (failure && verboseIO_) notifier().MsgBox(failure, "Error", MsgIcon::None, MsgButtons::Ok);
  return ok ? 1 : 0;
}

void clsEZUSB::SetDriverName(const std::string&) { ShowReadOnlyMessage(); }

void clsEZUSB::SetDeviceCount(int) { ShowReadOnlyMessage(); }

int clsEZUSB::SelectDevice(int Index, std::optional<uint32_t> HostAppID, bool /*bSieze*/) {
  const uint32_t lHostID = HostAppID.value_or(0);
  const int prev = GetDeviceIndex(driverName_);
  if (Index < 0 || Index > deviceCount_ - 1) return 0;
  driverName_ = names_[Index];
  selected_ = true;
  // Every firmware version, an unreadable one included, takes the host ID write; the version is still asked so
  // that the board sees the same sequence as from the selection list.
  if (FirmwareVersionNumber(GetFirmWareVersion(Index)) >= 0 && SetHostID(Index, lHostID) != 1) return 0;
  if (prev != -1 && prev != Index) {
    if (FirmwareVersionNumber(GetFirmWareVersion(prev)) >= 0 && SetHostID(prev, 0) != 1) return 0;
  }
  return 1;
}

int clsEZUSB::GetDevices() {
  int count = 0;
  for (int slot = 0; slot < kMaxDevices; ++slot) {
    const std::string name = baseName_ + "-" + std::to_string(slot);
    const UsbHandle handle = backend_.Open(name);
    if (handle <= 0) continue;
    std::array<uint8_t, 18> descriptor{};
    if (!backend_.GetDeviceDescriptor(handle, descriptor)) {
      backend_.Close(handle);
      deviceCount_ = count;
      return -2;
    }
    if (LittleEndian16(descriptor, 10) == (productID_ & 0xFFFF) &&
        LittleEndian16(descriptor, 8) == (vendorID_ & 0xFFFF))
      names_[count++] = name;
    backend_.Close(handle);
  }
  deviceCount_ = count;
  return count;
}

bool clsEZUSB::GetStringDescription(int Index, std::string& sDescription) {
  sDescription = "ERROR";
  const UsbHandle handle = backend_.Open(driverName_);
  if (handle <= 0) return false;
  std::vector<uint8_t> descriptor;
  const bool ok = backend_.GetStringDescriptor(handle, static_cast<uint8_t>(Index), kLanguageEnglishUS, descriptor);
  backend_.Close(handle);
  if (!ok) return false;
  sDescription.clear();
  for (size_t i = 2; i < descriptor.size(); ++i)
    if (descriptor[i] != 0) sDescription += static_cast<char>(descriptor[i]);
  return true;
}

bool clsEZUSB::USBDriverInstalled() {
  driverIsInstalled_ = backend_.IsUsable();
  return driverIsInstalled_;
}

std::string clsEZUSB::GetFirmWareVersion(int DeviceIndex) {
  // A command and its answer in one batch: on boards shared between processes another one's command would replace
  // the answer before it is read.
  UsbBatch pair(backend_);
  const std::string name = NameOf(DeviceIndex);
  uint8_t buffer[2] = {kCmdFirmwareVersion, 0};
  int length = 1;
  if (Xfer(name, kPipeCommand, buffer, length) != 1) return "0";
  length = 2;
  // A short answer is no answer: the bytes it did not deliver would be read as a version.
  if (Xfer(name, kPipeAnswer, buffer, length) != 1 || length < 2) return {};
  return std::to_string(buffer[0]) + "." + std::to_string(buffer[1]);
}

bool clsEZUSB::IsConnected() {
  GetDevices();
  return GetDeviceIndex(driverName_) != -1;
}

int clsEZUSB::GetHostID(int DeviceIndex, uint32_t& lValue) {
  UsbBatch pair(backend_);  // as GetFirmWareVersion
  const std::string name = NameOf(DeviceIndex);
  uint8_t buffer[4] = {kCmdGetHostID, 0, 0, 0};
  int length = 1;
  int result = Xfer(name, kPipeCommand, buffer, length);
  if (result == 1) {
    length = 4;
    result = Xfer(name, kPipeAnswer, buffer, length);
    if (result == 1 && length < 4) result = 0;
  }
  if (result == 1) {
    lValue = BytesToLong(buffer);
  } else if (verboseIO_) {
    notifier().MsgBox("Error: Could not get the HostID for " + name);
  }
  return result;
}

int clsEZUSB::SetHostID(int DeviceIndex, uint32_t lHostID) {
  uint8_t message[5] = {kCmdSetHostID};
  for (int n = 3; n >= 0; --n) message[4 - n] = static_cast<uint8_t>(GetLongByte(lHostID, n));
  int length = 5;
  const int result = Xfer(NameOf(DeviceIndex), kPipeCommand, message, length);
  if (result != 1 && verboseIO_) notifier().MsgBox("Error: Could not set the Host ID.");
  return result;
}
