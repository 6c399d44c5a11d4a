#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usb/UsbBackend.h"

// The program's only door to the board's USB microcontroller. It names devices (base name + "-" + slot 0..8),
// enumerates the boards that carry the expected vendor and product IDs, remembers the selected one and moves bytes
// over the board's bulk pipes. Boards are claimed by writing an owner identity (host ID) into their firmware.
//
// Every transfer opens the device, checks its identity, reads its pipe table and closes it again: no handle stays
// open between calls, so an unplugged board only fails the next transfer.
//
// The backend must outlive the object: the destructor still talks to the board to release it.
class clsEZUSB {
 public:
  static constexpr int kMaxDevices = 9;  // device slots 0..8

  explicit clsEZUSB(UsbBackend& backend);
  // Releases the selected board (writes host ID 0) when it is still connected and its firmware knows host IDs.
  ~clsEZUSB();
  clsEZUSB(const clsEZUSB&) = delete;
  clsEZUSB& operator=(const clsEZUSB&) = delete;

  // When true, transfer and host-ID failures are also shown in message boxes (through the notifier).
  bool VerboseIO() const { return verboseIO_; }
  void SetVerboseIO(bool value) { verboseIO_ = value; }

  // Result of the last USBDriverInstalled() check.
  bool USBDriverIsInstalled() const { return driverIsInstalled_; }
  void SetUSBDriverIsInstalled(bool value) { driverIsInstalled_ = value; }

  // sDrvrName := device name `Index` of the last enumeration, or empty when Index is not in 0..DeviceCount-1.
  void GetDriverName(int Index, std::string& sDrvrName) const;
  // First index 0..DeviceCount-1 whose name equals sDrvrName exactly; -1 when none.
  int GetDeviceIndex(const std::string& sDrvrName) const;

  // Vendor request to the device in DriverName with DataLen bytes of data stage from/to Data (bDir 0 host to
  // device, 1 device to host; value and index keep their low 16 bits). DataLen receives the bytes moved (0 on
  // failure); it is limited to Data's size.
  void VendorRequest(int Request, int value, int index, int bDir, std::vector<uint8_t>& Data, int& DataLen);

  // Opens a device by name. Returns a handle > 0, or a value <= 0 when the open fails. Close it with CloseDriver.
  UsbHandle OpenDriver(const std::string& sDriverName);
  void CloseDriver(UsbHandle handle);

  // Moves XferBuffLen bytes over pipe `Pipe` of optDrvrName (DriverName when empty): a read when the pipe's
  // endpoint is IN, else a write. XferBuffLen receives the bytes moved. Returns 1 on success, 0 on failure
  // ("Error bad driver", "Error at PID/VID", "Error at caller's pipe", "Error Illegal Pipe", or the transfer
  // itself). The identity check passes when either the vendor or the product ID matches.
  int BulkXfer(int Pipe, uint8_t* XferBuff, int& XferBuffLen, const std::string& optDrvrName = {});

  // Name of the selected board (e.g. "Ezssp-0"); empty before a selection. A set refuses with a message.
  std::string DriverName() const { return driverName_; }
  void SetDriverName(const std::string& value);

  // IDs that enumeration and transfers require (compared as 16-bit values).
  int ProductID() const { return productID_; }
  void SetProductID(int value) { productID_ = value; }
  int VendorID() const { return vendorID_; }
  void SetVendorID(int value) { vendorID_ = value; }

  // Boards found by the last enumeration. A set refuses with a message.
  int DeviceCount() const { return deviceCount_; }
  void SetDeviceCount(int value);

  // Makes board `Index` the selected one and claims it by writing HostAppID (0 when not given) as its host ID;
  // frees the previously selected board (host ID 0). Returns 1 on success, 0 on failure (bad index: nothing
  // changes; a failed host-ID write: the new board stays selected). bSieze has no effect.
  int SelectDevice(int Index, std::optional<uint32_t> HostAppID = {}, bool bSieze = false);
  // Lets go of the selected board without a word to it: another instance owns it now, so neither a later selection
  // nor the destruction writes its host ID. No board is selected afterwards.
  void ForgetSelection() {
    driverName_.clear();
    selected_ = false;
  }

  // Enumerates slots 0..8 and lists the devices whose vendor and product IDs both match. Returns the number
  // found, or -2 when a device opened but its descriptor could not be read (the enumeration stops there and
  // DeviceCount holds the boards counted so far).
  int GetDevices();

  // String descriptor `Index` of the selected device in language 1033, without header and NUL characters.
  // Returns true on success; on failure sDescription is "ERROR".
  bool GetStringDescription(int Index, std::string& sDescription);

  // Whether the USB layer is usable; stored in USBDriverIsInstalled.
  bool USBDriverInstalled();

  // Firmware version of board DeviceIndex as major + "." + minor; "0" when the command fails, empty when the
  // answer does not come.
  std::string GetFirmWareVersion(int DeviceIndex);
  // Re-enumerates; true when DriverName is among the boards found.
  bool IsConnected();
  // Reads board DeviceIndex's host ID into lValue. Returns 1 on success; else 0 with lValue unchanged.
  int GetHostID(int DeviceIndex, uint32_t& lValue);
  // Writes lHostID as board DeviceIndex's host ID. Returns 1 on success, 0 on failure.
  int SetHostID(int DeviceIndex, uint32_t lHostID);

  // Boards seen by the last opens that this user may not open (see UsbBackend::DevicesWithoutAccess).
  std::vector<std::string> DevicesWithoutAccess() { return backend_.DevicesWithoutAccess(); }
  // Whether every board owner is one of this user's front ends on this machine (see UsbBackend::OwnersAreLocal).
  bool OwnersAreLocal() { return backend_.OwnersAreLocal(); }
  // `deviceName` as a user sees it wherever a board is named: "Ezssp-0", or "Ezssp-0 (simulated)" when the backend
  // simulates the boards. Empty for an empty name.
  std::string ShownName(const std::string& deviceName) {
    return deviceName.empty() || !backend_.Simulated() ? deviceName : deviceName + " (simulated)";
  }
  // The backend, for batches of transfers that belong together (UsbBatch): a command and its answer.
  UsbBackend& Backend() { return backend_; }

  // Switches the device base name to "Ezusb" (the general-purpose driver).
  void UseEZUSBDriver() { baseName_ = "Ezusb"; }

 private:
  int Xfer(const std::string& deviceName, int Pipe, uint8_t* buffer, int& length);
  bool GetPipeInfo(UsbHandle handle, std::vector<uint8_t>& endpoints);
  std::string NameOf(int DeviceIndex) const;
  void ReleaseOnDestruction();

  UsbBackend& backend_;
  bool verboseIO_ = false;
  bool driverIsInstalled_ = false;
  int vendorID_;
  int productID_ = 0;
  std::string driverName_;
  int deviceCount_ = 0;
  std::array<std::string, kMaxDevices> names_;
  std::string baseName_ = "Ezssp";
  bool selected_ = false;
};

// Byte n (0..3) of v: (v / 256^n) AND 255; 0 for any other n. Byte 3 is sent first on the wire.
int GetLongByte(uint32_t v, int n);
// The 32-bit value of four bytes, most significant first.
uint32_t BytesToLong(const uint8_t* fourBytesMsbFirst);
// Firmware from this version on stores host IDs; older boards are neither asked nor released.
inline constexpr double kHostIDFirmwareVersion = 0.3;
// A firmware version text ("0.3") as a number; an empty or unreadable text counts as 0.
double FirmwareVersionNumber(const std::string& version);
