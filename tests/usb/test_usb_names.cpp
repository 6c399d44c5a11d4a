#include <gtest/gtest.h>

#include "usb/UsbBackend.h"

TEST(UsbDeviceNames, SlotOfName) {
  struct Case {
    const char* name;
    int slot;
  } cases[] = {{"Ezssp-0", 0},   {"Ezssp-8", 8}, {"Ezusb-3", 3}, {"Ezssp-9", -1},
               {"Ezssp-10", -1}, {"Ezssp", -1},  {"", -1},       {"Other-1", -1}};
  for (const auto& c : cases) EXPECT_EQ(UsbSlotOfDeviceName(c.name), c.slot) << c.name;
}
