#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The one seam between the USB access object (clsEZUSB) and a way of reaching boards. Two implementations exist:
// the libusb backend for real boards and the simulated backend (sim/) for development and tests.
//
// Devices are addressed by name: a base name ("Ezssp" or "Ezusb"), "-", and a slot number 0..8. A backend maps the
// slot to the n-th candidate device in a stable order; the base name only has to be one of the two.
// Every operation works on a handle from Open(), and the caller closes it again (the USB access object opens and
// closes the device around every transfer).

using UsbHandle = int;  // > 0 when valid

// The 10-byte vendor request record of the driver interface, as separate fields.
struct UsbVendorRequest {
  uint8_t direction = 0;  // 0 host to device, 1 device to host
  uint8_t requestType = 2;
  uint8_t recipient = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;

  // Whether the USB layer can be used at all (the "driver installed" test).
  virtual bool IsUsable() = 0;

  // Opens the device of that name. Returns a handle > 0, or a value <= 0 when there is no such device.
  virtual UsbHandle Open(const std::string& deviceName) = 0;
  virtual void Close(UsbHandle handle) = 0;

  // The standard 18-byte USB device descriptor. Returns false when the request fails.
  virtual bool GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) = 0;

  // Endpoint addresses of interface 0, in interface order: pipe n is entry n. An address with bit 7 set is IN.
  // Returns false when the request fails.
  virtual bool GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) = 0;

  // Bulk transfer on pipe `pipe` (an index into the pipe table). `length` is the buffer size on entry and the bytes
  // moved on return. Returns false on any failure, a timeout included.
  virtual bool BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) = 0;
  virtual bool BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) = 0;

  // String descriptor `index` in language `languageId`, whole (with its 2-byte header). Returns false on failure.
  virtual bool GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                                   std::vector<uint8_t>& descriptor) = 0;

  // Vendor request with `length` bytes of data stage from/to `data`; `length` receives the bytes moved.
  virtual bool VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) = 0;

  // Devices that are there but that this user may not open (a missing udev rule), as the opens since the last
  // successful one found them, one text per device ("bus 1 device 4 (0456:ee13)"). Empty when every open worked.
  virtual std::vector<std::string> DevicesWithoutAccess() { return {}; }

  // Transfers that belong together (one command of a front end). A backend shared between processes keeps its lock
  // from the outermost BeginBatch to the matching EndBatch, so that no other process's transfers come between them,
  // and keeps what they did once, at the end. Calls nest. EndBatch returns false when what the batch did could not
  // be kept.
  virtual void BeginBatch() {}
  virtual bool EndBatch() { return true; }

  // A file that the processes of this user lock while one of them holds board `slot` for a command, so that the
  // others wait for it instead of colliding with it; empty when the backend has none.
  virtual std::string BoardLockPath(int /*slot*/) { return {}; }

  // True when every identity that a board can carry was written by this user's front ends on this machine (boards
  // that only this user's processes reach), so that an owner without a socket (InstanceLiveness) has ended.
  virtual bool OwnersAreLocal() { return false; }

  // True when the boards behind this backend are simulated ones (sim/). Every front end names such a board so
  // (clsEZUSB::ShownName), so that nobody takes a simulated board's answers for the hardware's.
  virtual bool Simulated() { return false; }
};

// One batch of transfers for the lifetime of the object (see UsbBackend::BeginBatch).
class UsbBatch {
 public:
  explicit UsbBatch(UsbBackend& backend) : backend_(&backend) { backend.BeginBatch(); }
  ~UsbBatch() { End(); }
  UsbBatch(const UsbBatch&) = delete;
  UsbBatch& operator=(const UsbBatch&) = delete;
  // Ends the batch now; returns what EndBatch said (true when it had already ended).
  bool End() {
    if (!backend_) return true;
    UsbBackend* b = backend_;
    backend_ = nullptr;
    return b->EndBatch();
  }

 private:
  UsbBackend* backend_;
};

// The board's own USB vendor ID (the build setting QD_BOARD_VENDOR_ID).
int BoardVendorID();

// Splits "Ezssp-3" into its slot (3). Returns -1 when the name is not base name + "-" + a slot 0..8.
int UsbSlotOfDeviceName(const std::string& deviceName);
