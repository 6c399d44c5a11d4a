#include "usb/UsbBackend.h"

#include "BuildConfig.h"

int BoardVendorID() { return QD_BOARD_VENDOR_ID; }

int UsbSlotOfDeviceName(const std::string& deviceName) {
  const auto dash = deviceName.rfind('-');
  if (dash == std::string::npos || dash + 2 != deviceName.size()) return -1;
  const std::string base = deviceName.substr(0, dash);
  if (base != "Ezssp" && base != "Ezusb") return -1;
  const char c = deviceName[dash + 1];
  if (c < '0' || c > '8') return -1;
  return c - '0';
}
