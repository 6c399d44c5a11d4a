#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Fake USB devices for the real libusb: umockdev fakes sysfs, /dev and the usbdevfs ioctls inside this process (the
// test runs under umockdev-wrapper), and bulk transfers are answered by the functions of an EmulatedUsbDevice.

struct EmulatedUsbDevice {
  std::array<uint8_t, 18> descriptor{};
  std::vector<uint8_t> endpoints;  // endpoint addresses of interface 0, in order: pipe n is entry n
  // Bulk OUT on pipe n; false stalls the transfer.
  std::function<bool(int pipe, const uint8_t* data, uint32_t length)> write;
  // Bulk IN on pipe n; length: asked in, delivered out. False leaves the transfer pending, as with a board that does
  // not answer: the host's time limit ends it.
  std::function<bool(int pipe, uint8_t* data, uint32_t& length)> read;
};

class UmockdevUsbBus {
 public:
  UmockdevUsbBus();
  ~UmockdevUsbBus();
  UmockdevUsbBus(const UmockdevUsbBus&) = delete;
  UmockdevUsbBus& operator=(const UmockdevUsbBus&) = delete;

  // False when the process does not run under umockdev-wrapper.
  bool Active() const;
  // Plugs `device` into root port `port` of bus 1 with device address `address`.
  void Plug(int port, int address, EmulatedUsbDevice device);
  void Unplug(int port);

  struct Device;  // the per-device state the ioctl handler works on

 private:
  struct Testbed;
  std::unique_ptr<Testbed> testbed_;
  std::map<int, std::unique_ptr<Device>> devices_;  // by port
};
