// qd4107ctl's list, write and read through the real libusb backend, against a fake USB board (umockdev) whose answers
// come from the simulated board's firmware and chip. Runs under umockdev-wrapper.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/SimBoard.h"
#include "tests/common/SimRig.h"
#include "tests/usb/SimBoardDevice.h"
#include "tests/usb/UmockdevUsbBus.h"
#include "tools/CtlApp.h"
#include "usb/LibUsbBackend.h"

namespace {

constexpr unsigned kTimeoutMs = 200;

class CtlOnLibUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Active()) << "run this test under umockdev-wrapper (ctest does)";
    board.SetFirmwareVersion(0, 3);
    bus.Plug(2, 7, SimBoardDevice(board));
  }

  // Runs the tool in-process on real libusb; returns the exit code, the JSON output in `doc`.
  int Run(std::vector<std::string> args, nlohmann::json& doc) {
    std::ostringstream out, err;
    CtlEnvironment env;
    env.out = &out;
    env.err = &err;
    env.defFilePath = DefFilePath();
    env.makeBackend = [](const std::optional<SimBoardOptions>&, std::string&) -> std::unique_ptr<UsbBackend> {
      return std::make_unique<LibUsbBackend>(kTimeoutMs);
    };
    args.insert(args.begin(), "--json");
    const int code = RunCtl(args, env);
    doc = nlohmann::json::parse(out.str());
    lastErr = err.str();
    return code;
  }

  SimBoard board;
  UmockdevUsbBus bus;
  std::string lastErr;
};

TEST_F(CtlOnLibUsb, ListWriteAndReadReachTheBoard) {
  nlohmann::json doc;
  ASSERT_EQ(Run({"list"}, doc), 0) << lastErr;
  ASSERT_EQ(doc["boards"].size(), 1u);
  EXPECT_EQ(doc["boards"][0]["device"], "Ezssp-0");
  EXPECT_EQ(doc["boards"][0]["simulated"], false);
  EXPECT_EQ(doc["boards"][0]["firmware"], "0.3");
  EXPECT_EQ(doc["boards"][0]["owner"], "free");

  ASSERT_EQ(Run({"write", "FTW", "0xA50FC331"}, doc), 0) << lastErr;
  EXPECT_EQ(board.Chip().ActiveValue(3), "10100101000011111100001100110001");
  ASSERT_EQ(Run({"read", "3", "1"}, doc), 0) << lastErr;
  EXPECT_EQ(doc["registers"][0]["hex"], "A50FC331");
  EXPECT_EQ(doc["registers"][1]["name"], "CFR2");
  EXPECT_EQ(board.HostID(), 0u);  // released after each run

  board.SetHostID(99);
  EXPECT_EQ(Run({"read", "3"}, doc), 4);
  EXPECT_NE(doc["error"]["message"].get<std::string>().find("instance 99"), std::string::npos) << doc;
}

}  // namespace
