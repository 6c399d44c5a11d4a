#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbBackend.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// A USB identity that makes a device a candidate for a device slot; no product means any product of the vendor.
struct UsbCandidateId {
  uint16_t vendor = 0;
  std::optional<uint16_t> product;
};

// Real boards through libusb.
//
// Device slots 0..8 go to the candidate devices only: devices of the board's vendor (any product, so that a board
// whose product ID is not the expected one still gets a name and can be reached by it) and the microcontroller's
// unprogrammed identity 0x0547/0x1002. Taking every device on the bus would let hubs, keyboards and cameras use up
// the nine slots. Slots follow a stable order: bus number, then port path, then device address, so a board keeps its
// name while others come and go on later ports.
//
// Pipe n is endpoint n of interface 0 (alternate setting 0) of the active configuration. Interface 0 is claimed on
// the first bulk transfer of a handle and released when the handle is closed. Every transfer has a time limit, so a
// board that stops answering fails the transfer instead of freezing the program.
class LibUsbBackend : public UsbBackend {
 public:
  static constexpr unsigned kDefaultTimeoutMs = 1000;

  // The board's vendor (any product) and the unprogrammed identity.
  static std::vector<UsbCandidateId> DefaultCandidates();

  // timeoutMs: the limit of every bulk and control transfer, in milliseconds.
  explicit LibUsbBackend(unsigned timeoutMs = kDefaultTimeoutMs);
  LibUsbBackend(std::vector<UsbCandidateId> candidates, unsigned timeoutMs);
  ~LibUsbBackend() override;
  LibUsbBackend(const LibUsbBackend&) = delete;
  LibUsbBackend& operator=(const LibUsbBackend&) = delete;

  // True when libusb initialised.
  bool IsUsable() override;
  UsbHandle Open(const std::string& deviceName) override;
  void Close(UsbHandle handle) override;
  bool GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) override;
  bool GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) override;
  bool BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) override;
  bool BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) override;
  bool GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                           std::vector<uint8_t>& descriptor) override;
  bool VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) override;

  std::vector<std::string> DevicesWithoutAccess() override;
  // qd4107-board-<slot>.lock in the user's run-time folder; empty without one.
  std::string BoardLockPath(int slot) override;

  // Text of the last failure ("operation: libusb's description"), empty when none happened yet.
  const std::string& LastError() const { return lastError_; }

 private:
  struct OpenDevice {
    libusb_device_handle* handle = nullptr;
    bool claimed = false;
  };

  bool IsCandidate(uint16_t vendor, uint16_t product) const;
  OpenDevice* Find(UsbHandle handle, const char* operation);
  bool Claim(OpenDevice& device);
  bool Bulk(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length, bool in);
  bool Fail(const char* operation, int libusbError);
  bool Fail(const char* operation, const std::string& reason);

  libusb_context* context_ = nullptr;
  std::vector<UsbCandidateId> candidates_;
  unsigned timeoutMs_;
  std::map<UsbHandle, OpenDevice> open_;
  UsbHandle lastHandle_ = 0;
  std::string lastError_;
  std::map<std::string, std::string> denied_;  // device name -> the device it reached, refused for lack of rights
};
