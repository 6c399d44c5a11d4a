#pragma once

#include <array>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimTransfer.h"
#include "usb/UsbBackend.h"

// The simulated USB layer: boards in slots 0..8, reached under either base name ("Ezssp-2" and "Ezusb-2" are the
// same board). Every bulk transfer is recorded in the trace (with its slot); the hooks let tests fail chosen
// transfers and driver requests, unplug and replug boards and change what a board reports.
// Not thread-safe: callers on several threads guard it themselves.
class SimUsbBackend : public UsbBackend {
 public:
  static constexpr int kSlots = 9;

  SimUsbBackend() = default;
  // n boards (clamped to 0..9) in slots 0..n-1, each with the chip of that definition file (empty: the default).
  static std::unique_ptr<SimUsbBackend> WithBoards(int n, const std::string& defFilePath = {});

  // --- UsbBackend ---
  bool IsUsable() override { return usable_; }
  UsbHandle Open(const std::string& deviceName) override;
  void Close(UsbHandle handle) override;
  bool GetDeviceDescriptor(UsbHandle handle, std::array<uint8_t, 18>& descriptor) override;
  bool GetPipeTable(UsbHandle handle, std::vector<uint8_t>& endpointAddresses) override;
  bool BulkRead(UsbHandle handle, int pipe, uint8_t* buffer, uint32_t& length) override;
  bool BulkWrite(UsbHandle handle, int pipe, const uint8_t* buffer, uint32_t& length) override;
  // Index 0: the language list (1033 only); 1: manufacturer; 2: product. Any language is answered in 1033.
  bool GetStringDescriptor(UsbHandle handle, uint8_t index, uint16_t languageId,
                           std::vector<uint8_t>& descriptor) override;
  // The board's firmware defines no vendor requests: every one stalls (false).
  bool VendorRequest(UsbHandle handle, const UsbVendorRequest& request, uint8_t* data, uint32_t& length) override;
  bool Simulated() override { return true; }

  // --- boards ---
  SimBoard& AddBoard(int slot, std::unique_ptr<SimBoard> board);  // replaces any board in that slot
  SimBoard& AddBoard(int slot);                                   // a default board
  void RemoveBoard(int slot);
  SimBoard* Board(int slot);  // nullptr when the slot is empty
  // An unplugged board cannot be opened and fails every transfer, through handles opened before too.
  void Unplug(int slot);
  void Replug(int slot);
  int OpenHandles() const { return static_cast<int>(handles_.size()); }  // handles not closed yet

  // --- hooks ---
  void SetUsable(bool usable) { usable_ = usable; }
  void SetFirmwareVersion(int slot, uint8_t major, uint8_t minor);
  void SetHostID(int slot, uint32_t hostId);
  uint32_t HostID(int slot);                      // 0 for an empty slot
  void SetPipeCount(int slot, int count);         // a device with a short pipe table
  void SetDescriptorFails(int slot, bool fails);  // the device-descriptor request fails
  void SetPipeTableFails(int slot, bool fails);   // the pipe-table request fails
  // Faults counted over the bulk transfers of all boards; the board's own plan (Board(n)->Faults()) also applies.
  SimFaultPlan& Faults() { return faults_; }

  // --- state kept between processes (shared simulated boards) ---
  // Writes every slot's board (SimBoard::SaveState) under a header with the format's version.
  void SaveBoards(std::ostream& out) const;
  // Reads what SaveBoards wrote: slots in the text get its boards (a board already there takes the state and keeps
  // its trace and fault plan), the other slots are emptied. Returns false, changing nothing, on any other text.
  bool LoadBoards(std::istream& in);

  const SimTrace& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  // The payloads of the successful OUT transfers on `pipe` (all slots), in order.
  std::vector<std::vector<uint8_t>> Writes(int pipe) const;

 private:
  struct Slot {
    std::unique_ptr<SimBoard> board;
    bool descriptorFails = false;
    bool pipeTableFails = false;
  };
  Slot* SlotOf(UsbHandle handle);
  SimBoard* PluggedBoard(UsbHandle handle);
  bool Transfer(UsbHandle handle, int pipe, bool in, uint8_t* buffer, uint32_t& length);

  std::array<Slot, kSlots> slots_;
  std::map<UsbHandle, int> handles_;  // handle -> slot
  UsbHandle nextHandle_ = 1;
  bool usable_ = true;
  SimFaultPlan faults_;
  SimTrace trace_;
};
