#include <gtest/gtest.h>

#include "sim/SimUsbBackend.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(SimUsbBackend& usb, UsbHandle h, int pipe, Bytes bytes) {
  uint32_t len = static_cast<uint32_t>(bytes.size());
  return usb.BulkWrite(h, pipe, bytes.data(), len);
}

std::optional<Bytes> Read(SimUsbBackend& usb, UsbHandle h, int pipe, uint32_t asked) {
  Bytes buf(asked);
  uint32_t len = asked;
  if (!usb.BulkRead(h, pipe, buf.data(), len)) return std::nullopt;
  buf.resize(len);
  return buf;
}

TEST(SimUsbBackend, BoardsSitInTheirSlotsUnderEitherBaseName) {
  auto usb = SimUsbBackend::WithBoards(3);
  EXPECT_TRUE(usb->IsUsable());
  for (const char* name : {"Ezssp-0", "Ezssp-2", "Ezusb-1"}) {
    const UsbHandle h = usb->Open(name);
    ASSERT_GT(h, 0) << name;
    std::array<uint8_t, 18> d{};
    ASSERT_TRUE(usb->GetDeviceDescriptor(h, d));
    EXPECT_EQ(d[10] | d[11] << 8, 0xEE13);
    std::vector<uint8_t> pipes;
    ASSERT_TRUE(usb->GetPipeTable(h, pipes));
    EXPECT_EQ(pipes.size(), 6u);
    usb->Close(h);
  }
  for (const char* name : {"Ezssp-3", "Ezssp-9", "Other-0"}) EXPECT_LE(usb->Open(name), 0) << name;
  EXPECT_EQ(usb->OpenHandles(), 0);

  const UsbHandle h = usb->Open("Ezssp-0");
  std::vector<uint8_t> s;
  ASSERT_TRUE(usb->GetStringDescriptor(h, 2, 1033, s));
  EXPECT_EQ(s[0], s.size());
  EXPECT_EQ(s[1], 3);
  uint32_t len = 0;
  EXPECT_FALSE(usb->VendorRequest(h, UsbVendorRequest{}, nullptr, len));
}

TEST(SimUsbBackend, TraceRecordsEveryTransfer) {
  auto usb = SimUsbBackend::WithBoards(2);
  const UsbHandle h0 = usb->Open("Ezssp-0");
  const UsbHandle h1 = usb->Open("Ezssp-1");
  ASSERT_TRUE(Write(*usb, h1, 0, {13, 0, 18, 163, 244}));
  ASSERT_TRUE(Write(*usb, h0, 0, {0}));
  EXPECT_EQ(Read(*usb, h0, 1, 2), (Bytes{1, 0}));
  EXPECT_FALSE(Read(*usb, h0, 1, 2).has_value());

  const auto& t = usb->Trace();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].slot, 1);
  EXPECT_EQ(t[0].bytes, (Bytes{13, 0, 18, 163, 244}));
  EXPECT_FALSE(t[0].in);
  EXPECT_EQ(t[2].slot, 0);
  EXPECT_TRUE(t[2].in);
  EXPECT_EQ(t[2].pipe, 1);
  EXPECT_EQ(t[2].bytes, (Bytes{1, 0}));
  EXPECT_FALSE(t[3].ok);
  EXPECT_EQ(usb->Writes(0), (std::vector<Bytes>{{13, 0, 18, 163, 244}, {0}}));
  EXPECT_EQ(usb->HostID(1), 0x0012A3F4u);
  usb->ClearTrace();
  EXPECT_TRUE(usb->Trace().empty());
}

TEST(SimUsbBackend, ChosenTransfersFail) {
  auto usb = SimUsbBackend::WithBoards(1);
  const UsbHandle h = usb->Open("Ezssp-0");
  usb->Faults().FailNth(3);
  usb->Faults().FailNextOnPipe(1);
  EXPECT_TRUE(Write(*usb, h, 0, {2}));
  EXPECT_FALSE(Read(*usb, h, 1, 1).has_value());  // next on pipe 1
  EXPECT_FALSE(Write(*usb, h, 0, {1, 5}));        // third from the start
  EXPECT_TRUE(Write(*usb, h, 0, {2}));
  EXPECT_EQ(Read(*usb, h, 1, 1), Bytes{0});  // port A never got 5

  usb->Board(0)->Faults().FailNextOnPipe(3);
  EXPECT_FALSE(Write(*usb, h, 3, {0}));
  EXPECT_TRUE(Write(*usb, h, 3, {0}));
}

TEST(SimUsbBackend, UnplugReplugAndBrokenDevices) {
  auto usb = SimUsbBackend::WithBoards(3);
  const UsbHandle h = usb->Open("Ezssp-1");
  ASSERT_TRUE(Write(*usb, h, 0, {1, 0x42}));
  usb->Unplug(1);
  EXPECT_LE(usb->Open("Ezssp-1"), 0);
  EXPECT_FALSE(Write(*usb, h, 0, {2}));
  std::array<uint8_t, 18> d{};
  EXPECT_FALSE(usb->GetDeviceDescriptor(h, d));
  usb->Replug(1);
  EXPECT_TRUE(Write(*usb, h, 0, {2}));
  EXPECT_EQ(Read(*usb, h, 1, 1), Bytes{0x42});

  usb->SetPipeCount(2, 4);
  usb->SetDescriptorFails(0, true);
  usb->SetFirmwareVersion(2, 0, 2);
  const UsbHandle h0 = usb->Open("Ezssp-0");
  const UsbHandle h2 = usb->Open("Ezssp-2");
  EXPECT_FALSE(usb->GetDeviceDescriptor(h0, d));
  std::vector<uint8_t> pipes;
  ASSERT_TRUE(usb->GetPipeTable(h2, pipes));
  EXPECT_EQ(pipes.size(), 4u);
  EXPECT_FALSE(Write(*usb, h2, 5, {0}));
  Write(*usb, h2, 0, {0});
  EXPECT_EQ(Read(*usb, h2, 1, 2), (Bytes{0, 2}));
  usb->SetPipeTableFails(2, true);
  EXPECT_FALSE(usb->GetPipeTable(h2, pipes));

  usb->RemoveBoard(2);
  EXPECT_EQ(usb->Board(2), nullptr);
  EXPECT_FALSE(Write(*usb, h2, 0, {0}));
}

}  // namespace
