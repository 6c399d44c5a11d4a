#include "usb/LibUsbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "base/RuntimeFolder.h"
#include "usb/clsEZUSB.h"

namespace {

// The microcontroller's identity before the board's firmware gives it its own.
constexpr uint16_t kUnprogrammedVendor = 0x0547;
constexpr uint16_t kUnprogrammedProduct = 0x1002;
constexpr int kInterface = 0;
constexpr int kMaxStringDescriptor = 255;

struct SlotCandidate {
  uint8_t bus;
  std::vector<uint8_t> ports;
  uint8_t address;
  libusb_device* device;
};

bool operator<(const SlotCandidate& a, const SlotCandidate& b) {
  return std::tie(a.bus, a.ports, a.address) < std::tie(b.bus, b.ports, b.address);
}

std::string Hex4(uint16_t v) {
  char text[5];
  std::snprintf(text, sizeof text, "%04x", v);
  return text;
}

// "bus 1 device 4 (0456:ee13)"
std::string DeviceText(libusb_device* device) {
  libusb_device_descriptor d{};
  libusb_get_device_descriptor(device, &d);
  return "bus " + std::to_string(libusb_get_bus_number(device)) + " device " +
         std::to_string(libusb_get_device_address(device)) + " (" + Hex4(d.idVendor) + ":" + Hex4(d.idProduct) + ")";
}

}  // namespace

std::vector<UsbCandidateId> LibUsbBackend::DefaultCandidates() {
  return {{static_cast<uint16_t>(BoardVendorID()), std::nullopt}, {kUnprogrammedVendor, kUnprogrammedProduct}};
}

LibUsbBackend::LibUsbBackend(unsigned timeoutMs) : LibUsbBackend(DefaultCandidates(), timeoutMs) {}

LibUsbBackend::LibUsbBackend(std::vector<UsbCandidateId> candidates, unsigned timeoutMs)
    : candidates_(std::move(candidates)), timeoutMs_(timeoutMs) {
  const int rc = libusb_init(&context_);
  if (rc != LIBUSB_SUCCESS) {
    context_ = nullptr;
    Fail("init", rc);
  }
}

LibUsbBackend::~LibUsbBackend() {
  while (!open_.empty()) Close(open_.begin()->first);
  if (context_) libusb_exit(context_);
}

bool LibUsbBackend::Fail(const char* operation, int libusbError) {
  // The one place where libusb's error codes become text.
  return Fail(operation, libusb_strerror(static_cast<libusb_error>(libusbError)));
}

bool LibUsbBackend::Fail(const char* operation, const std::string& reason) {
  lastError_ = std::string(operation) + ": " + reason;
  return false;
}

bool LibUsbBackend::IsUsable() { return context_ != nullptr; }

std::vector<std::string> LibUsbBackend::DevicesWithoutAccess() {
  std::vector<std::string> out;
  for (const auto& [name, device] : denied_) out.push_back(device);
  return out;
}

bool LibUsbBackend::IsCandidate(uint16_t vendor, uint16_t product) const {
  return std::any_of(candidates_.begin(), candidates_.end(), [&](const UsbCandidateId& id) {
    return id.vendor == vendor && (!id.product || *id.product == product);
  });
}

UsbHandle LibUsbBackend::Open(const std::string& deviceName) {
  const int slot = UsbSlotOfDeviceName(deviceName);
  if (!context_ || slot < 0) {
    Fail("open", "no device " + deviceName);
    return -1;
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context_, &list);
  if (count < 0) {
    Fail("open", static_cast<int>(count));
    return -1;
  }

  std::vector<SlotCandidate> found;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS || !IsCandidate(d.idVendor, d.idProduct)) continue;
    uint8_t ports[8] = {};
    const int depth = std::max(0, libusb_get_port_numbers(list[i], ports, sizeof ports));
    found.push_back({libusb_get_bus_number(list[i]), std::vector<uint8_t>(ports, ports + depth),
                     libusb_get_device_address(list[i]), list[i]});
  }
  std::sort(found.begin(), found.end());

  UsbHandle result = -1;
  if (slot >= static_cast<int>(found.size())) {
    Fail("open", "no device " + deviceName);
  } else {
    libusb_device_handle* handle = nullptr;
    const int rc = libusb_open(found[slot].device, &handle);
    if (rc == LIBUSB_SUCCESS) {
      result = ++lastHandle_;
      open_[result] = OpenDevice{handle, false};
      denied_.erase(deviceName);
    } else {
      if (rc == LIBUSB_ERROR_ACCESS) denied_[deviceName] = DeviceText(found[slot].device);
      Fail("open", rc);
    }
  }
  libusb_free_device_list(list, 1);
  return result;
}

void LibUsbBackend::Close(UsbHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return;
  if (it->second.claimed) libusb_release_interface(it->second.handle, kInterface);
  libusb_close(it->second.handle);
  open_.erase(it);
}

LibUsbBackend::OpenDevice* LibUsbBackend::Find(UsbHandle handle, const char* operation) {
  auto it = open_.find(handle);
  if (it == open_.end()) {
    Fail(operation, "invalid handle");
    return nullptr;
  }
  return &it->second;
}

bool LibUsbBackend::GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) {
  OpenDevice* device = Find(handle, "device descriptor");
  if (!device) return false;
  libusb_device_descriptor d{};
  const int rc = libusb_get_device_descriptor(libusb_get_device(device->handle), &d);
  if (rc != LIBUSB_SUCCESS) return Fail("device descriptor", rc);
  // The wire layout, little-endian, as the device sent it.
  descriptor = {d.bLength,
                d.bDescriptorType,
                static_cast<uint8_t>(d.bcdUSB & 0xFF),
                static_cast<uint8_t>(d.bcdUSB >> 8),
                d.bDeviceClass,
                d.bDeviceSubClass,
                d.bDeviceProtocol,
                d.bMaxPacketSize0,
                static_cast<uint8_t>(d.idVendor & 0xFF),
                static_cast<uint8_t>(d.idVendor >> 8),
                static_cast<uint8_t>(d.idProduct & 0xFF),
                static_cast<uint8_t>(d.idProduct >> 8),
                static_cast<uint8_t>(d.bcdDevice & 0xFF),
                static_cast<uint8_t>(d.bcdDevice >> 8),
                d.iManufacturer,
                d.iProduct,
                d.iSerialNumber,
                d.bNumConfigurations};
  return true;
}

bool LibUsbBackend::GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) {
  OpenDevice* device = Find(handle, "pipe table");
  if (!device) return false;
  libusb_config_descriptor* config = nullptr;
  const int rc = libusb_get_active_config_descriptor(libusb_get_device(device->handle), &config);
  if (rc != LIBUSB_SUCCESS) return Fail("pipe table", rc);
  bool ok = false;
  if (config->bNumInterfaces > kInterface && config->interface[kInterface].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = config->interface[kInterface].altsetting[0];
    endpointAddresses.clear();
    for (int i = 0; i < alt.bNumEndpoints; ++i) endpointAddresses.push_back(alt.endpoint[i].bEndpointAddress);
    ok = true;
  } else {
    Fail("pipe table", "the device has no interface 0");
  }
  libusb_free_config_descriptor(config);
  return ok;
}

bool LibUsbBackend::Claim(OpenDevice& device) {
  if (device.claimed) return true;
  // Without a kernel driver bound this is a no-op; where the platform cannot detach, the claim below tells.
  libusb_set_auto_detach_kernel_driver(device.handle, 1);
  const int rc = libusb_claim_interface(device.handle, kInterface);
  if (rc != LIBUSB_SUCCESS) return Fail("claim interface", rc);
  device.claimed = true;
  return true;
}

bool LibUsbBackend::Bulk(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length, bool in) {
  const char* operation = in ? "bulk read" : "bulk write";
  const uint32_t asked = length;
  length = 0;
  std::vector<uint8_t> pipes;
  if (!GetPipeTable(handle, pipes)) return false;
  if (pipe < 0 || pipe >= static_cast<int>(pipes.size())) return Fail(operation, "no such pipe");
  const uint8_t endpoint = pipes[pipe];
  if (((endpoint & LIBUSB_ENDPOINT_IN) != 0) != in) return Fail(operation, "wrong pipe direction");
  OpenDevice* device = Find(handle, operation);
  if (!device || !Claim(*device)) return false;
  int transferred = 0;
  const int rc =
      libusb_bulk_transfer(device->handle, endpoint, buffer, static_cast<int>(asked), &transferred, timeoutMs_);
  length = static_cast<uint32_t>(std::max(0, transferred));
  return rc == LIBUSB_SUCCESS || Fail(operation, rc);
}

bool LibUsbBackend::BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) {
  return Bulk(handle, pipe, buffer, length, true);
}

bool LibUsbBackend::BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) {
  // libusb takes a non-const buffer for both directions; an OUT transfer only reads it.
  return Bulk(handle, pipe, const_cast<uint8_t*>(buffer), length, false);
}

bool LibUsbBackend::GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                                        std::vector<uint8_t>& descriptor) {
  OpenDevice* device = Find(handle, "string descriptor");
  if (!device) return false;
  unsigned char buffer[kMaxStringDescriptor] = {};
  const int rc = libusb_get_string_descriptor(device->handle, index, languageId, buffer, sizeof buffer);
  if (rc < 0) return Fail("string descriptor", rc);
  descriptor.assign(buffer, buffer + rc);
  return true;
}

bool LibUsbBackend::VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) {
  const uint32_t asked = length;
  length = 0;
  OpenDevice* device = Find(handle, "vendor request");
  if (!device) return false;
  const uint8_t requestType = static_cast<uint8_t>((request.direction ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT) |
                                                   ((request.requestType & 0x03) << 5) | (request.recipient & 0x1F));
  const int rc = libusb_control_transfer(device->handle, requestType, request.request, request.value, request.index,
                                         data, static_cast<uint16_t>(std::min<uint32_t>(asked, 0xFFFF)), timeoutMs_);
  if (rc < 0) return Fail("vendor request", rc);
  length = static_cast<uint32_t>(rc);
  return true;
}

std::string LibUsbBackend::BoardLockPath(int slot) {
  const std::string dir = UserRuntimeFolder();
  return dir.empty() ? std::string() : dir + "/qd4107-board-" + std::to_string(slot) + ".lock";
}
