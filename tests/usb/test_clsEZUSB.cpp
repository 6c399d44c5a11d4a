/*
 * Checks the USB access object against a scripted backend, without hardware. The fixture fills
 * numbered slots with devices; a test changes a slot, calls the object, and then compares return
 * values, the bytes each device received and the message boxes that were recorded. List indexes
 * and slots differ: an index counts matching boards only, while the digit in a device name is the
 * slot. Most selection tests therefore call GetDevices first, to build the list that the indexes
 * refer to.
 */
#include <gtest/gtest.h>

#include "base/Notifier.h"
#include "tests/usb/FakeUsbBackend.h"
#include "usb/clsEZUSB.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Boards on slots 0 and 2, on slot 1 a device with the board's vendor ID but another product ID.
class EzUsbTest : public ::testing::Test {
 protected:
  EzUsbTest() : scoped_(box_) {
    backend_.slots[0] = FakeDevice{};
    backend_.slots[1] = FakeDevice{};
    backend_.slots[1]->pid = 0x1234;
    backend_.slots[2] = FakeDevice{};
    usb_.emplace(backend_);
    // Matches the default product ID of FakeDevice, so slots 0 and 2 are listed and slot 1 is not.
    usb_->SetProductID(0xEE13);
  }
  ~EzUsbTest() override {
    // Destroying the object can itself send to the selected board, so the handle count is checked
    // only afterwards. For a test that has already reset it, this does nothing.
    usb_.reset();
    EXPECT_EQ(backend_.OpenHandles(), 0);
  }
  // The slot must be filled, because the optional is dereferenced without a check.
  FakeDevice& Slot(int i) { return *backend_.slots[i]; }
  // The OUT transfers of a device that carried the given command code on pipe 0.
  static std::vector<Bytes> Commands(const FakeDevice& d, uint8_t code) {
    std::vector<Bytes> out;
    for (const auto& [pipe, bytes] : d.writes)
      if (pipe == 0 && !bytes.empty() && bytes[0] == code) out.push_back(bytes);
    return out;
  }

  // The order of these members matters: the notifier must outlive the scope that uses it, and the
  // backend must outlive the USB object.
  RecordingNotifier box_;
  ScopedNotifier scoped_;
  FakeUsbBackend backend_;
  std::optional<clsEZUSB> usb_;
};

TEST_F(EzUsbTest, EnumerationListsMatchingBoardsInSlotOrder) {
  EXPECT_TRUE(usb_->USBDriverIsInstalled());
  EXPECT_EQ(usb_->VendorID(), BoardVendorID());
  ASSERT_EQ(usb_->GetDevices(), 2);
  EXPECT_EQ(usb_->DeviceCount(), 2);

  struct NameCase {
    int index;
    const char* name;
  } names[] = {{0, "Ezssp-0"}, {1, "Ezssp-2"}, {2, ""}, {-1, ""}, {9, ""}};
  for (const auto& c : names) {
    // A preset text shows that an index outside the list empties the name rather than leaving it
    // alone.
    std::string name = "stale";
    usb_->GetDriverName(c.index, name);
    EXPECT_EQ(name, c.name) << c.index;
  }
  struct IndexCase {
    const char* name;
    // Ezssp-1 exists but has the wrong product ID, so it has no index. The last entry shows that
    // case matters.
    int index;
  } indexes[] = {{"Ezssp-0", 0}, {"Ezssp-2", 1}, {"Ezssp-1", -1}, {"", -1}, {"ezssp-0", -1}};
  for (const auto& c : indexes) EXPECT_EQ(usb_->GetDeviceIndex(c.name), c.index) << c.name;

  // Another base name reaches the same slots under other names.
  usb_->UseEZUSBDriver();
  ASSERT_EQ(usb_->GetDevices(), 2);
  EXPECT_EQ(usb_->GetDeviceIndex("Ezusb-2"), 1);
  EXPECT_EQ(usb_->GetDeviceIndex("Ezssp-2"), -1);
}

TEST_F(EzUsbTest, DescriptorFailureStopsEnumerationWithMinusTwo) {
  // Slot 0 has been counted by then. Slot 2 would match as well, so a count of 1 shows that the
  // scan stopped at the failure.
  Slot(1).descriptorFails = true;
  EXPECT_EQ(usb_->GetDevices(), -2);
  EXPECT_EQ(usb_->DeviceCount(), 1);
  EXPECT_EQ(backend_.OpenHandles(), 0);
}

TEST_F(EzUsbTest, BulkXferFailuresReturnZeroAndShowTheirTextOnlyWhenVerbose) {
  // Both IDs have to be wrong, because a transfer accepts a device when either one matches.
  Slot(0).vid = 0x1111;
  Slot(0).pid = 0x2222;
  Slot(2).pipeTableFails = true;
  backend_.slots[3] = FakeDevice{};
  // With four pipes the valid numbers are 0 to 3, so pipe 4 tests the first number past the end.
  backend_.slots[3]->pipes = {0x01, 0x81, 0x02, 0x06};
  struct Case {
    const char* device;
    int pipe;
    const char* text;
  } cases[] = {{"Ezssp-5", 0, "Error bad driver"},       {"Ezssp-0", 0, "Error at PID/VID"},
               {"Ezssp-2", 0, "Error at caller's pipe"}, {"Ezssp-3", 5, "Error Illegal Pipe"},
               {"Ezssp-3", 4, "Error Illegal Pipe"},     {"Ezssp-3", -1, "Error Illegal Pipe"}};
  for (bool verbose : {false, true}) {
    usb_->SetVerboseIO(verbose);
    for (const auto& c : cases) {
      box_.Clear();
      uint8_t buffer[1] = {2};
      int length = 1;
      EXPECT_EQ(usb_->BulkXfer(c.pipe, buffer, length, c.device), 0) << c.text;
      EXPECT_EQ(backend_.OpenHandles(), 0) << c.text;
      if (!verbose) {
        EXPECT_TRUE(box_.boxes.empty()) << c.text;
        continue;
      }
      ASSERT_EQ(box_.boxes.size(), 1u) << c.text;
      EXPECT_EQ(box_.boxes[0].text, c.text);
      EXPECT_EQ(box_.boxes[0].title, "Error");
      EXPECT_EQ(box_.boxes[0].buttons, MsgButtons::Ok);
    }
  }
  for (int slot : {0, 2, 3}) EXPECT_TRUE(Slot(slot).writes.empty());
  // With nothing selected and no name given there is no device to open.
  uint8_t buffer[1] = {0};
  int length = 1;
  // Verbose is still on from the last pass of the loop, so this failure shows its text.
  EXPECT_EQ(usb_->BulkXfer(0, buffer, length), 0);
  EXPECT_EQ(box_.boxes.back().text, "Error bad driver");
}

TEST_F(EzUsbTest, EitherIdSufficesForATransferAndTheEndpointChoosesTheDirection) {
  backend_.slots[3] = FakeDevice{};
  backend_.slots[3]->vid = 0x9999;  // right product ID, other vendor
  // Slot 1 matches by vendor only and slot 3 by product only. GetDevices is stricter and leaves
  // such devices out of its list.
  for (const char* device : {"Ezssp-1", "Ezssp-3"}) {
    // The fake firmware ignores command code 1, so the transfer is recorded and no answer is
    // queued.
    uint8_t command[2] = {1, 0x5A};
    int length = 2;
    EXPECT_EQ(usb_->BulkXfer(0, command, length, device), 1) << device;
    EXPECT_EQ(length, 2);
  }
  EXPECT_EQ(Slot(1).writes, (std::vector<std::pair<int, Bytes>>{{0, {1, 0x5A}}}));

  Slot(1).answers.push_back({7, 8, 9});
  uint8_t answer[4] = {};
  int length = 4;
  // Entry 5 of the pipe table is 0x88, whose top bit marks an IN endpoint, so the same call reads
  // here. The device has 3 bytes for a request of 4, and length comes back as 3.
  EXPECT_EQ(usb_->BulkXfer(5, answer, length, "Ezssp-1"), 1);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{7, 8, 9}));
  // Nothing to deliver: the read fails.
  length = 4;
  EXPECT_EQ(usb_->BulkXfer(1, answer, length, "Ezssp-1"), 0);
}

TEST_F(EzUsbTest, ReadOnlyPropertiesRefuseWithAMessage) {
  usb_->GetDevices();
  usb_->SetDeviceCount(7);
  usb_->SetDriverName("Ezssp-8");
  EXPECT_EQ(usb_->DeviceCount(), 2);
  EXPECT_EQ(usb_->DriverName(), "");
  // Both boxes appear although verbose was not turned on.
  ASSERT_EQ(box_.boxes.size(), 2u);
  for (const auto& b : box_.boxes) {
    EXPECT_EQ(b.text, "Sorry, this is a read only property!");
    EXPECT_EQ(b.title, "Can not set property value!");
    EXPECT_EQ(b.icon, MsgIcon::Information);
  }
}

TEST_F(EzUsbTest, FirmwareVersionAndHostIdTransfers) {
  usb_->GetDevices();
  EXPECT_EQ(usb_->GetFirmWareVersion(1), "0.3");
  // Index 1 is slot 2. The version is read from the board on each call, and the minor number is
  // written as a plain decimal, so 1 and 12 give 1.12.
  Slot(2).major = 1, Slot(2).minor = 12;
  EXPECT_EQ(usb_->GetFirmWareVersion(1), "1.12");

  EXPECT_EQ(usb_->SetHostID(1, 0x0012A3F4), 1);
  // The ID follows the command code with its highest byte first: 0x00, 0x12, 0xA3, 0xF4 are 0, 18,
  // 163, 244.
  EXPECT_EQ(Commands(Slot(2), 13), (std::vector<Bytes>{{13, 0, 18, 163, 244}}));
  uint32_t id = 0;
  EXPECT_EQ(usb_->GetHostID(1, id), 1);
  EXPECT_EQ(id, 0x0012A3F4u);
  // An ID with its top bit set must come back unchanged, with no sign creeping in when the bytes
  // are joined.
  Slot(2).hostID = 0xFEDCBA98;
  EXPECT_EQ(usb_->GetHostID(1, id), 1);
  EXPECT_EQ(id, 0xFEDCBA98u);
  EXPECT_TRUE(box_.boxes.empty());
}

TEST_F(EzUsbTest, FailedVersionAndHostIdTransfers) {
  usb_->GetDevices();
  usb_->SetVerboseIO(true);
  Slot(0).failingCommands = {0, 13};
  Slot(0).answersFail = true;
  Slot(2).answersFail = true;
  EXPECT_EQ(usb_->GetFirmWareVersion(0), "0");  // the command fails
  EXPECT_EQ(usb_->GetFirmWareVersion(1), "");   // the answer fails
  EXPECT_EQ(usb_->GetFirmWareVersion(5), "0");  // no such board

  uint32_t id = 42;
  box_.Clear();
  EXPECT_EQ(usb_->GetHostID(0, id), 0);
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(box_.boxes.back().text, "Error: Could not get the HostID for Ezssp-0");
  EXPECT_EQ(box_.boxes.back().title, kAppTitle);

  // A short answer is not a host ID.
  Slot(2).answersFail = false;
  Slot(2).answers.push_back({1, 2});
  Slot(2).failingCommands = {14};
  EXPECT_EQ(usb_->GetHostID(1, id), 0);
  Slot(2).failingCommands = {};
  // Any bytes still queued would be delivered ahead of the firmware's own four-byte answer.
  Slot(2).answers.clear();
  EXPECT_EQ(usb_->GetHostID(1, id), 1);  // answers the four bytes of host ID 0
  EXPECT_EQ(id, 0u);

  box_.Clear();
  EXPECT_EQ(usb_->SetHostID(0, 5), 0);
  EXPECT_EQ(box_.boxes.back().text, "Error: Could not set the Host ID.");
}

TEST_F(EzUsbTest, SelectingClaimsTheNewBoardAndFreesThePreviousOne) {
  usb_->GetDevices();
  EXPECT_EQ(usb_->SelectDevice(0, 77u), 1);
  EXPECT_EQ(usb_->DriverName(), "Ezssp-0");
  EXPECT_EQ(Slot(0).hostID, 77u);

  EXPECT_EQ(usb_->SelectDevice(1, 77u, true), 1);
  EXPECT_EQ(usb_->DriverName(), "Ezssp-2");
  EXPECT_EQ(Commands(Slot(2), 13), (std::vector<Bytes>{{13, 0, 0, 0, 77}}));
  // The board left behind received 77 when it was claimed and then 0, which marks it as free.
  EXPECT_EQ(Commands(Slot(0), 13), (std::vector<Bytes>{{13, 0, 0, 0, 77}, {13, 0, 0, 0, 0}}));

  // Reselecting the same board writes its ID again and frees nothing; no ID given writes 0.
  EXPECT_EQ(usb_->SelectDevice(1), 1);
  EXPECT_EQ(Slot(2).hostID, 0u);
  EXPECT_EQ(Commands(Slot(0), 13).size(), 2u);

  // Indexes outside the list change nothing and send nothing.
  const size_t sent = Slot(0).writes.size() + Slot(2).writes.size();
  // The count is the first index past the end of the list.
  EXPECT_EQ(usb_->SelectDevice(usb_->DeviceCount(), 1u), 0);
  EXPECT_EQ(usb_->SelectDevice(-1, 1u), 0);
  EXPECT_EQ(usb_->DriverName(), "Ezssp-2");
  EXPECT_EQ(Slot(0).writes.size() + Slot(2).writes.size(), sent);
}

TEST_F(EzUsbTest, FailedClaimKeepsTheNewNameSelected) {
  usb_->GetDevices();
  ASSERT_EQ(usb_->SelectDevice(0, 5u), 1);
  // Only the host-ID command is refused, so the board is still found and its name selected before
  // the claim fails.
  Slot(2).failingCommands = {13};
  EXPECT_EQ(usb_->SelectDevice(1, 5u), 0);
  EXPECT_EQ(usb_->DriverName(), "Ezssp-2");
  EXPECT_EQ(Slot(0).hostID, 5u);  // the previous board was not freed
}

TEST_F(EzUsbTest, IsConnectedFollowsTheSelectedBoard) {
  EXPECT_FALSE(usb_->IsConnected());  // nothing selected
  usb_->GetDevices();
  usb_->SelectDevice(1, 3u);
  EXPECT_TRUE(usb_->IsConnected());
  backend_.slots[2].reset();
  EXPECT_FALSE(usb_->IsConnected());
  // The count fell from 2 to 1 without a call to GetDevices here, so IsConnected itself renews the
  // list.
  EXPECT_EQ(usb_->DeviceCount(), 1);
  uint8_t command[1] = {0};
  int length = 1;
  EXPECT_EQ(usb_->BulkXfer(0, command, length), 0);
}

TEST_F(EzUsbTest, DestructionFreesTheSelectedBoardOnlyWhenItCanHoldAnId) {
  struct Case {
    const char* what;
    uint8_t minor;
    bool unplug;
    bool freed;
  } cases[] = {{"firmware 0.3", 3, false, true}, {"firmware 0.2", 2, false, false}, {"unplugged", 3, true, false}};
  for (const auto& c : cases) {
    FakeUsbBackend backend;
    backend.slots[4] = FakeDevice{};
    backend.slots[4]->minor = c.minor;
    {
      clsEZUSB usb(backend);
      usb.SetProductID(0xEE13);
      usb.GetDevices();
      ASSERT_EQ(usb.SelectDevice(0, 99u), 1) << c.what;
      if (c.unplug) backend.slots[4].reset();
    }
    if (!c.unplug) {
      EXPECT_EQ(backend.slots[4]->hostID, c.freed ? 0u : 99u) << c.what;
    }
    EXPECT_EQ(backend.OpenHandles(), 0) << c.what;
  }
  // Never selected: the end sends nothing.
  FakeUsbBackend backend;
  backend.slots[0] = FakeDevice{};
  { clsEZUSB usb(backend); }
  // Not even a handle was opened.
  EXPECT_EQ(backend.opens, 0);
}

TEST_F(EzUsbTest, DestructionFreesTheSelectedBoardEvenWhenAnEarlierBoardWentAway) {
  backend_.slots[1]->pid = 0xEE13;
  usb_->GetDevices();
  ASSERT_EQ(usb_->SelectDevice(2, 8u), 1);  // Ezssp-2
  Slot(1).hostID = 1234;                    // another instance's board
  // In a fresh list Ezssp-2 would move from index 2 to index 1, so the board to free has to be
  // found by its name. Slot 1 must keep its 1234.
  backend_.slots[0].reset();
  usb_.reset();
  EXPECT_EQ(Slot(2).hostID, 0u);
  EXPECT_EQ(Slot(1).hostID, 1234u);
}

TEST_F(EzUsbTest, StringDescriptorAndVendorRequest) {
  usb_->GetDevices();
  std::string text;
  EXPECT_FALSE(usb_->GetStringDescription(1, text));  // nothing selected
  EXPECT_EQ(text, "ERROR");
  usb_->SelectDevice(0);
  // The first byte is the whole length: 2 header bytes and 4 characters of 2 bytes each make 10.
  Slot(0).stringDescriptor = {10, 3, 'Q', 0, 'D', 0, '4', 0, '1', 0};
  EXPECT_TRUE(usb_->GetStringDescription(1, text));
  EXPECT_EQ(text, "QD41");
  Slot(0).stringDescriptor.clear();
  EXPECT_FALSE(usb_->GetStringDescription(1, text));
  EXPECT_EQ(text, "ERROR");

  std::vector<uint8_t> data(4);
  int length = 10;  // more than the buffer holds
  // The length is first cut to the 4 bytes of the buffer, and the fake then halves it to 2; an
  // uncut 10 would give 5. Value and index keep their low 16 bits, so 0x12345 becomes 0x2345.
  usb_->VendorRequest(0xA3, 0x12345, 0x6789A, 1, data, length);
  EXPECT_EQ(length, 2);
  const UsbVendorRequest& r = backend_.lastVendorRequest;
  EXPECT_EQ(r.direction, 1);
  EXPECT_EQ(r.requestType, 2);
  EXPECT_EQ(r.recipient, 0);
  EXPECT_EQ(r.request, 0xA3);
  EXPECT_EQ(r.value, 0x2345);
  EXPECT_EQ(r.index, 0x789A);
}

TEST(EzUsbHelpers, ByteSplittingAndVersionNumbers) {
  struct Case {
    uint32_t v;
    int n;
    // Byte 3 is the highest and byte 0 the lowest, so byte 2 of 0x0012A3F4 is 0x12, or 18.
    // Positions outside 0 to 3 give 0.
    int byte;
  } bytes[] = {{0x0012A3F4, 3, 0},   {0x0012A3F4, 2, 18}, {0x0012A3F4, 1, 163}, {0x0012A3F4, 0, 244},
               {0xFFFFFFFF, 3, 255}, {0x0012A3F4, 4, 0},  {0x0012A3F4, -1, 0}};
  for (const auto& c : bytes) EXPECT_EQ(GetLongByte(c.v, c.n), c.byte) << c.v << " " << c.n;
  const uint8_t wire[4] = {0xFE, 0xDC, 0xBA, 0x98};
  EXPECT_EQ(BytesToLong(wire), 0xFEDCBA98u);

  struct Version {
    const char* text;
    // Text that is empty or not a number counts as 0. The "0" and "" that GetFirmWareVersion
    // returns on failure therefore rank below the version that can hold a host ID.
    double value;
  } versions[] = {{"0.3", 0.3}, {"0.2", 0.2}, {"1.12", 1.12}, {"", 0}, {"0", 0}, {"x", 0}};
  for (const auto& c : versions) EXPECT_DOUBLE_EQ(FirmwareVersionNumber(c.text), c.value) << c.text;
  EXPECT_LT(FirmwareVersionNumber("0.2"), kHostIDFirmwareVersion);
  EXPECT_GE(FirmwareVersionNumber("0.3"), kHostIDFirmwareVersion);
}

TEST(EzUsbDriver, UnusableBackendMeansNoDriver) {
  FakeUsbBackend backend;
  backend.usable = false;
  clsEZUSB usb(backend);
  EXPECT_FALSE(usb.USBDriverIsInstalled());
  // Changed after construction, to show that the answer is not fixed when the object is made.
  backend.usable = true;
  EXPECT_TRUE(usb.USBDriverInstalled());
  EXPECT_TRUE(usb.USBDriverIsInstalled());
}

}  // namespace
