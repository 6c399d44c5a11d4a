#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "usb/LibUsbBackend.h"
#include "usb/UsbBackend.h"
#include "usb/clsEZUSB.h"

TEST(UsbDeviceNames, SlotOfName) {
  struct Case {
    const char* name;
    int slot;
  } cases[] = {{"Ezssp-0", 0},   {"Ezssp-8", 8}, {"Ezusb-3", 3}, {"Ezssp-9", -1},
               {"Ezssp-10", -1}, {"Ezssp", -1},  {"", -1},       {"Other-1", -1}};
  for (const auto& c : cases) EXPECT_EQ(UsbSlotOfDeviceName(c.name), c.slot) << c.name;
}

// The udev rule, made from the same vendor ID setting, grants access to exactly the devices the libusb backend takes
// as candidates, to the user at the seat and to the board's group.
TEST(UsbDeviceNames, UdevRuleCoversTheCandidateIds) {
  std::ifstream file(QD_UDEV_RULE_FILE);
  ASSERT_TRUE(file.is_open());
  std::vector<std::string> rules;
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#') rules.push_back(line);

  auto hex4 = [](int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v & 0xFFFF);
    return std::string(text);
  };
  const auto candidates = LibUsbBackend::DefaultCandidates();
  ASSERT_EQ(rules.size(), candidates.size());
  for (size_t i = 0; i < rules.size(); ++i) {
    const std::string& rule = rules[i];
    EXPECT_NE(rule.find("ATTR{idVendor}==\"" + hex4(candidates[i].vendor) + "\""), std::string::npos) << rule;
    EXPECT_EQ(rule.find("idProduct") != std::string::npos, candidates[i].product.has_value()) << rule;
    if (candidates[i].product) {
      EXPECT_NE(rule.find("ATTR{idProduct}==\"" + hex4(*candidates[i].product) + "\""), std::string::npos) << rule;
    }
    EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
    // The instrument server's service has no seat: it reaches the board through the group.
    EXPECT_NE(rule.find("GROUP=\"qd4107\", MODE=\"0660\""), std::string::npos) << rule;
  }
  EXPECT_EQ(candidates[0].vendor, BoardVendorID());
}
