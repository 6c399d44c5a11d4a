// The board selection dialog's list and the per-instance flash request.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <thread>

#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/RuntimeFolder.h"
#include "sim/SimUsbBackend.h"
#include "usb/InstanceSocket.h"
#include "usb/clsEZUSB.h"
#include "usb/frmUSBSelect.h"
#include "usb/gui/InstanceIdentity.h"

namespace {

TEST(UsbSelect, ListShowsOwnersAndHighlightsTheBoardInUse) {
  ResetGlobals();
  auto backend = SimUsbBackend::WithBoards(4);
  backend->SetHostID(1, 0);
  backend->SetHostID(2, 4000000000u);
  backend->SetFirmwareVersion(3, 0, 2);
  backend->SetHostID(3, 77);
  clsEZUSB usb(*backend);
  usb.SetProductID(0xEE13);
  G().gEZUSB = &usb;
  ASSERT_EQ(usb.GetDevices(), 4);
  ASSERT_EQ(usb.SelectDevice(0, InstanceID()), 1);

  frmUSBSelect dialog;
  auto* list = dialog.findChild<QTreeWidget*>("lvuUSBDevices");
  ASSERT_EQ(list->topLevelItemCount(), 4);
  std::vector<std::string> owners;
  for (int i = 0; i < 4; ++i) owners.push_back(list->topLevelItem(i)->text(2).toStdString());
  EXPECT_EQ(owners, (std::vector<std::string>{"Using", "Unused", "4000000000", "NA"}));
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Ezssp-0 (simulated)");
  EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
  EXPECT_TRUE(dialog.findChild<QPushButton*>("cmdOK")->isEnabled());

  // Refresh disables OK until a row is chosen again; a board that went away leaves the list.
  backend->Unplug(3);
  dialog.findChild<QPushButton*>("cmdRefresh")->click();
  EXPECT_EQ(list->topLevelItemCount(), 3);
  G().gEZUSB = nullptr;
}

// Another copy of the program as the dialog meets it at its socket: it greets with its name and hears a request.
class OtherCopy {
 public:
  explicit OtherCopy(uint32_t id) : path_(InstanceSocketPath(id)), fd_(ListenAsInstance(path_)) {
    thread_ = std::thread([this] {
      for (int turn = 0; turn < 2 && fd_ >= 0; ++turn) {  // the list asks for the name, the click for a flash
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        const int c = ::accept(fd_, nullptr, nullptr);
        (void)!::send(c, "QD4107Ev\n", 9, MSG_NOSIGNAL);
        char buffer[16];
        pollfd q{c, POLLIN, 0};
        const ssize_t n = ::poll(&q, 1, 300) > 0 ? ::recv(c, buffer, sizeof buffer, 0) : 0;
        if (n > 0) heard_.append(buffer, static_cast<size_t>(n));
        ::close(c);
      }
    });
  }
  ~OtherCopy() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  // What it was sent, once both connections are over.
  std::string Heard() {
    thread_.join();
    return heard_;
  }

 private:
  std::string path_;
  int fd_;
  std::string heard_;
  std::thread thread_;
};

TEST(UsbSelect, RunningOwnersAreShownByTheirNamesAndAClickStillFlashesThem) {
  ResetGlobals();
  auto backend = SimUsbBackend::WithBoards(3);
  const uint32_t server = InstanceID() ^ 0x1111u, program = InstanceID() ^ 0x2222u;
  backend->SetHostID(0, server);
  backend->SetHostID(1, program);
  backend->SetHostID(2, 0);
  clsEZUSB usb(*backend);
  usb.SetProductID(0xEE13);
  G().gEZUSB = &usb;
  ASSERT_EQ(usb.GetDevices(), 3);
  InstanceListener serving(server, "qd4107d");
  OtherCopy copy(program);

  frmUSBSelect dialog;
  auto* list = dialog.findChild<QTreeWidget*>("lvuUSBDevices");
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), std::to_string(server) + " (qd4107d)");
  EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(), std::to_string(program) + " (QD4107Ev)");
  EXPECT_EQ(list->topLevelItem(2)->text(2), "Unused");

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
  EXPECT_EQ(copy.Heard(), "flash\n");
  G().gEZUSB = nullptr;
}

TEST(UsbSelect, CancelReturnsNothingAndKeepsTheSelection) {
  ResetGlobals();
  auto backend = SimUsbBackend::WithBoards(2);
  clsEZUSB usb(*backend);
  usb.SetProductID(0xEE13);
  G().gEZUSB = &usb;
  usb.GetDevices();
  ASSERT_EQ(usb.SelectDevice(1, InstanceID()), 1);
  QTimer::singleShot(0, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->findChild<QPushButton*>("cmdCancel")->click();
  });
  EXPECT_EQ(frmUSBSelect::ShowDialog("Select Evaluation Board", "x"), "");
  EXPECT_EQ(usb.DriverName(), "Ezssp-1");
  G().gEZUSB = nullptr;
}

TEST(InstanceIdentity, FlashRequestReachesTheOwningCopyOnly) {
  ASSERT_NE(InstanceID(), 0u);
  InstanceServer server(nullptr, "QD4107Ev");
  ASSERT_TRUE(server.Listening());
  QSignalSpy flashed(&server, &InstanceServer::FlashRequested);
  EXPECT_TRUE(RequestFlash(InstanceID()));
  EXPECT_TRUE(flashed.wait(2000));
  EXPECT_FALSE(RequestFlash(InstanceID() ^ 0x5A5A5A5Au));
  EXPECT_FALSE(RequestFlash(0));

  // Only this user may connect, and any other request is dropped unanswered.
  const std::string path = UserRuntimeFolder() + "/" + InstanceSocketName(InstanceID()).toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::write(fd, "reset\n", 6), 6);
  EXPECT_FALSE(flashed.wait(300));
  ::close(fd);
}

TEST(InstanceIdentity, ASocketFileLeftBehindIsTakenOver) {
  const std::string path = UserRuntimeFolder() + "/" + InstanceSocketName(InstanceID()).toStdString();
  {
    // A copy that ended without cleaning up leaves its socket file.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  InstanceServer server(nullptr, "QD4107Ev");
  ASSERT_TRUE(server.Listening());
  QSignalSpy flashed(&server, &InstanceServer::FlashRequested);
  EXPECT_TRUE(RequestFlash(InstanceID()));
  EXPECT_TRUE(flashed.wait(2000));
}

}  // namespace
