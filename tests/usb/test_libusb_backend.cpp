// The libusb backend through the real libusb, against fake USB devices (umockdev) whose answers come from the
// simulated board's firmware and chip. Runs under umockdev-wrapper.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/Notifier.h"
#include "board/cQD4107EvalBd.h"
#include "sim/SimBoard.h"
#include "sim/SimChip.h"
#include "tests/usb/SimBoardDevice.h"
#include "tests/usb/UmockdevUsbBus.h"
#include "usb/LibUsbBackend.h"
#include "usb/clsEZUSB.h"

namespace {

// Short, so that the one transfer that waits for a silent board costs little.
constexpr unsigned kTimeoutMs = 200;

// Root ports 1..4 of bus 1, with device addresses in another order than the ports:
//   port 1, address 5: board A                        -> slot 0
//   port 2, address 3: the board's vendor, another product -> slot 1, never listed
//   port 3, address 2: board B                        -> slot 2
//   port 4, address 4: a device of another vendor     -> no slot
class LibUsbBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Outside the wrapper libusb would see the real system; a skipped run here would hide a broken set-up.
    ASSERT_TRUE(bus.Active()) << "run this test under umockdev-wrapper (ctest does)";
    boardA.SetFirmwareVersion(0, 3);
    boardB.SetFirmwareVersion(1, 7);
    bus.Plug(1, 5, SimBoardDevice(boardA));
    bus.Plug(2, 3, SimBoardDevice(otherProduct));
    bus.Plug(3, 2, SimBoardDevice(boardB));
    EmulatedUsbDevice stranger;
    stranger.descriptor = {18, 1, 0, 2, 9, 0, 0, 64, 0x6B, 0x1D, 0x02, 0x00, 0, 1, 0, 0, 0, 1};
    stranger.endpoints = {0x81};
    bus.Plug(4, 4, stranger);

    backend.emplace(kTimeoutMs);
    ASSERT_TRUE(backend->IsUsable()) << backend->LastError();
    usb.emplace(*backend);
    usb->SetProductID(SimBoard::kDefaultProductId);
  }
  void TearDown() override {
    bd.reset();
    usb.reset();
  }

  RecordingNotifier notes;
  ScopedNotifier notifierScope{notes};
  SimBoard boardA;
  SimBoard boardB;
  SimBoard otherProduct{static_cast<uint16_t>(BoardVendorID()), 0x1234};
  UmockdevUsbBus bus;
  std::optional<LibUsbBackend> backend;
  std::optional<clsEZUSB> usb;
  std::unique_ptr<cQD4107EvalBd> bd;
};

TEST_F(LibUsbBackendTest, BoardsOnSlotsZeroAndTwoAreListedAsEntriesZeroAndOne) {
  ASSERT_TRUE(usb->USBDriverIsInstalled());
  ASSERT_EQ(usb->GetDevices(), 2) << backend->LastError();
  std::string name;
  usb->GetDriverName(0, name);
  EXPECT_EQ(name, "Ezssp-0");
  usb->GetDriverName(1, name);
  EXPECT_EQ(name, "Ezssp-2");
  // Slots follow the ports, not the device addresses: entry 0 is board A.
  EXPECT_EQ(usb->GetFirmWareVersion(0), "0.3");
  EXPECT_EQ(usb->GetFirmWareVersion(1), "1.7");
  // No tenth candidate: slot 3 is empty although a fourth device is plugged.
  EXPECT_LE(usb->OpenDriver("Ezssp-3"), 0);

  // The unlisted device is still reachable by name: either ID passes a transfer.
  uint8_t setPortA[2] = {1, 0x5A};
  int length = 2;
  EXPECT_EQ(usb->BulkXfer(0, setPortA, length, "Ezssp-1"), 1) << backend->LastError();
  EXPECT_EQ(otherProduct.PortValue(SimBoard::Port::A), 0x5A);
}

TEST_F(LibUsbBackendTest, HostIdRoundTripAndSelection) {
  ASSERT_EQ(usb->GetDevices(), 2);
  EXPECT_EQ(usb->SetHostID(1, 0xFEDCBA98), 1) << backend->LastError();
  EXPECT_EQ(boardB.HostID(), 0xFEDCBA98u);
  uint32_t id = 0;
  EXPECT_EQ(usb->GetHostID(1, id), 1) << backend->LastError();
  EXPECT_EQ(id, 0xFEDCBA98u);

  ASSERT_EQ(usb->SelectDevice(0, 4242u), 1);
  EXPECT_EQ(boardA.HostID(), 4242u);
  EXPECT_TRUE(usb->IsConnected());
  usb.reset();  // the release on destruction frees board A
  EXPECT_EQ(boardA.HostID(), 0u);
}

TEST_F(LibUsbBackendTest, SerialRegisterWriteReachesTheChipAndReadsBack) {
  ASSERT_EQ(usb->GetDevices(), 2);
  ASSERT_EQ(usb->SelectDevice(1, 1u), 1);
  bd = std::make_unique<cQD4107EvalBd>(*usb, SimChip::DefaultDefFilePath());
  // What start-up does before the first register transfer: buffers from the board, chip select high, serial port.
  bd->InitIOBuffs();
  bd->WritePortBuffVal(1, 0x02);
  bd->WritePortBuffVal(0, 0x01);

  const std::string value = "10100101000011111100001100110001";
  ASSERT_EQ(boardB.Chip().RegisterWidth(3), static_cast<int>(value.size()));
  ASSERT_TRUE(bd->SerialLoad(3, value)) << backend->LastError();
  bd->PulseIOUpdate();  // I/O update
  EXPECT_EQ(boardB.Chip().ActiveValue(3), value);

  std::string read;
  ASSERT_TRUE(bd->SerialRead(3, read)) << backend->LastError();
  EXPECT_EQ(read, value);
  EXPECT_TRUE(notes.boxes.empty());
}

TEST_F(LibUsbBackendTest, PipeBeyondTheTableAndASilentBoardFail) {
  ASSERT_EQ(usb->GetDevices(), 2);
  usb->SetVerboseIO(true);
  const int pipes = static_cast<int>(boardA.PipeTable().size());
  uint8_t buffer[2] = {0, 0};
  int length = 1;
  EXPECT_EQ(usb->BulkXfer(pipes, buffer, length, "Ezssp-0"), 0);
  ASSERT_EQ(notes.boxes.size(), 1u);
  EXPECT_EQ(notes.boxes[0].text, "Error Illegal Pipe");

  // Nothing was asked, so the board has no answer: the read ends at the time limit instead of hanging.
  length = 2;
  EXPECT_EQ(usb->BulkXfer(1, buffer, length, "Ezssp-0"), 0);
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(backend->LastError().empty());
  // The board still answers afterwards.
  EXPECT_EQ(usb->GetFirmWareVersion(0), "0.3");
}

}  // namespace
