#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "usb/UsbBackend.h"

// A scripted backend for the USB access object's own rules: devices in slots with chosen IDs and pipe tables, a
// firmware that knows only the version and host-ID commands, a record of every OUT transfer and of open handles.
struct FakeDevice {
  uint16_t vid = 0x0456;
  uint16_t pid = 0xEE13;
  // Pipes 0 and 3 OUT, 1 and 5 IN, as on the board.
  std::vector<uint8_t> pipes = {0x01, 0x81, 0x02, 0x06, 0x84, 0x88};
  bool descriptorFails = false;
  bool pipeTableFails = false;
  uint8_t major = 0, minor = 3;
  uint32_t hostID = 0;
  std::set<uint8_t> failingCommands;                         // command codes whose pipe-0 write fails
  bool answersFail = false;                                  // every IN transfer fails
  std::vector<std::pair<int, std::vector<uint8_t>>> writes;  // (pipe, bytes) of every OUT transfer that succeeded
  std::deque<std::vector<uint8_t>> answers;                  // what the next IN transfers deliver
  std::vector<uint8_t> stringDescriptor;                     // whole, with header; empty = the request fails
};

class FakeUsbBackend : public UsbBackend {
 public:
  std::array<std::optional<FakeDevice>, 9> slots;
  bool usable = true;
  int opens = 0;
  UsbVendorRequest lastVendorRequest;

  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  bool IsUsable() override { return usable; }

  UsbHandle Open(const std::string& name) override {
    const int slot = UsbSlotOfDeviceName(name);
    if (slot < 0 || !slots[slot]) return -1;
    ++opens;
    handles_[++lastHandle_] = slot;
    return lastHandle_;
  }
  void Close(UsbHandle h) override { handles_.erase(h); }

  bool GetDeviceDescriptor(UsbHandle h, std::array<uint8_t, 18>& d) override {
    FakeDevice* dev = Device(h);
    if (!dev || dev->descriptorFails) return false;
    d = {18, 1, 0, 2, 0xFF, 0xFF, 0xFF, 64};
    d[8] = dev->vid & 0xFF, d[9] = dev->vid >> 8, d[10] = dev->pid & 0xFF, d[11] = dev->pid >> 8;
    d[17] = 1;
    return true;
  }
  bool GetPipeTable(UsbHandle h, std::vector<uint8_t>& eps) override {
    FakeDevice* dev = Device(h);
    if (!dev || dev->pipeTableFails) return false;
    eps = dev->pipes;
    return true;
  }
  bool BulkRead(UsbHandle h, int pipe, uint8_t* buf, uint32_t& len) override {
    FakeDevice* dev = Device(h);
    if (!dev || !IsPipe(*dev, pipe, true) || dev->answersFail || dev->answers.empty()) {
      len = 0;
      return false;
    }
    std::vector<uint8_t> a = dev->answers.front();
    dev->answers.pop_front();
    len = std::min<uint32_t>(len, static_cast<uint32_t>(a.size()));
    std::copy_n(a.begin(), len, buf);
    return true;
  }
  bool BulkWrite(UsbHandle h, int pipe, const uint8_t* buf, uint32_t& len) override {
    FakeDevice* dev = Device(h);
    if (!dev || !IsPipe(*dev, pipe, false) || (pipe == 0 && len > 0 && dev->failingCommands.count(buf[0]))) {
      len = 0;
      return false;
    }
    std::vector<uint8_t> bytes(buf, buf + len);
    dev->writes.emplace_back(pipe, bytes);
    if (pipe == 0 && !bytes.empty()) Firmware(*dev, bytes);
    return true;
  }
  bool GetStringDescriptor(UsbHandle h, uint8_t, uint16_t lang, std::vector<uint8_t>& d) override {
    FakeDevice* dev = Device(h);
    if (!dev || lang != 1033 || dev->stringDescriptor.empty()) return false;
    d = dev->stringDescriptor;
    return true;
  }
  bool VendorRequest(UsbHandle h, const UsbVendorRequest& r, uint8_t*, uint32_t& len) override {
    lastVendorRequest = r;
    if (!Device(h)) return false;
    len = len / 2;  // a device that moves half of what was asked
    return true;
  }

 private:
  FakeDevice* Device(UsbHandle h) {
    auto it = handles_.find(h);
    if (it == handles_.end() || !slots[it->second]) return nullptr;
    return &*slots[it->second];
  }
  static bool IsPipe(const FakeDevice& d, int pipe, bool in) {
    return pipe >= 0 && pipe < static_cast<int>(d.pipes.size()) && ((d.pipes[pipe] & 0x80) != 0) == in;
  }
  static void Firmware(FakeDevice& d, const std::vector<uint8_t>& m) {
    if (m[0] == 0) d.answers.push_back({d.major, d.minor});
    if (m[0] == 13 && m.size() == 5)
      d.hostID = (uint32_t{m[1]} << 24) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 8) | m[4];
    if (m[0] == 14)
      d.answers.push_back({static_cast<uint8_t>(d.hostID >> 24), static_cast<uint8_t>(d.hostID >> 16),
                           static_cast<uint8_t>(d.hostID >> 8), static_cast<uint8_t>(d.hostID)});
  }

  std::map<UsbHandle, int> handles_;
  UsbHandle lastHandle_ = 0;
};
