// Whether the board in use is a simulated one, wherever the program names it: the status line, the board selection
// dialog and the start-up log say "Ezssp-0 (simulated)" for the board of -SIMBOARD and "Ezssp-0" for a board on USB
// (a fake one on the real libusb through umockdev: the test runs under umockdev-wrapper).
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "StartupFixture.h"
#include "sim/SimBoard.h"
#include "tests/common/TempRuntimeDir.h"
#include "tests/usb/SimBoardDevice.h"
#include "tests/usb/UmockdevUsbBus.h"
#include "usb/LibUsbBackend.h"

namespace {

struct Naming {
  const char* what;
  bool usb;  // a board on USB; else -SIMBOARD
  const char* shown;
};

class BoardNaming : public StartupFixture, public ::testing::WithParamInterface<Naming> {
 protected:
  TempRuntimeDir run_;  // where -SIMBOARD keeps its boards
  SimBoard board_;      // behind the fake USB device
  UmockdevUsbBus bus_;
  std::unique_ptr<LibUsbBackend> libusb_;
};

TEST_P(BoardNaming, TheBoardIsNamedSimulatedExactlyWhenItIs) {
  const Naming& c = GetParam();
  if (c.usb) {
    ASSERT_TRUE(bus_.Active()) << "run this test under umockdev-wrapper (ctest does)";
    board_.SetFirmwareVersion(0, 3);
    bus_.Plug(2, 7, SimBoardDevice(board_));
    libusb_ = std::make_unique<LibUsbBackend>(200);
    options_.backend = libusb_.get();
  } else {
    options_.args = {"-SIMBOARD"};
  }
  ASSERT_EQ(Start(), StartupResult::Running);
  mdiMain* main = mdiMain::Instance();
  EXPECT_EQ(main->findChild<QLabel*>("lblUSBStatus")->text(), c.shown);
  EXPECT_TRUE(LogText().contains(QString("\r\n   Using %1\r\n").arg(c.shown))) << LogText().toStdString();

  QString listed;
  OnModal([&listed](QWidget* dialog) {
    listed = dialog->findChild<QTreeWidget*>("lvuUSBDevices")->topLevelItem(0)->text(0);
    dialog->findChild<QPushButton*>("cmdCancel")->click();
  });
  main->findChild<QAction*>("mnuSelectEvalBoard")->trigger();
  EXPECT_EQ(listed, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardNaming,
                         ::testing::Values(Naming{"simulated", false, "Ezssp-0 (simulated)"},
                                           Naming{"usb", true, "Ezssp-0"}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
