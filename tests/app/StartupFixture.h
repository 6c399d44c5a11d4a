#pragma once
// Runs the start-up sequence in-process on simulated boards, with its own settings store, data folder and
// program folder, and takes it down again after each test.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/frmSplash.h"
#include "app/gui/mMain.h"
#include "base/Globals.h"
#include "base/Notifier.h"
#include "base/gui/FormRegistry.h"
#include "shell/mdiMain.h"
#include "sim/SimUsbBackend.h"

// A board on the bus that this user may not open (no udev rule).
class BoardWithoutRights : public SimUsbBackend {
 public:
  UsbHandle Open(const std::string&) override { return -1; }
  std::vector<std::string> DevicesWithoutAccess() override {
    if (!present) return {};
    return {"bus 1 device 4 (0456:ee13)"};
  }
  bool present = true;  // false: the board is unplugged
};

class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.filePath("config"));
    const QString source = qEnvironmentVariable("QD_SOURCE_DIR") + "/data/RMDefFile.txt";
    ASSERT_TRUE(QFile::copy(source, program_.filePath("RMDefFile.txt")));
    options_.programFolder = program_.path().toStdString();
    options_.installNotifier = false;
  }

  void TearDown() override {
    ExitApplication();
    Flush();
    backend_.reset();
    QLocale::setDefault(QLocale::c());
  }

  // Slots 0..n-1 hold boards; `owners` gives their host IDs.
  void Boards(int n, std::vector<uint32_t> owners = {}) {
    backend_ = SimUsbBackend::WithBoards(n, program_.filePath("RMDefFile.txt").toStdString());
    for (size_t i = 0; i < owners.size(); ++i) backend_->SetHostID(static_cast<int>(i), owners[i]);
    options_.backend = backend_.get();
  }

  StartupResult Start() { return Main(options_); }

  static void Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  bool SettingsWritten() const {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Veltrane", "QD4107 Evaluation Software");
    return store.contains("General/IniExtClkValue");
  }

  QString LogText() const {
    QFile f(home_.filePath("data") + "/Veltrane/QD4107 Evaluation Software/startup.log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
  }

  // Runs `act` on the modal dialog that the next step opens.
  void OnModal(std::function<void(QWidget*)> act) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, act] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        t->stop();
        act(w);
      }
    });
    t->start();
    timers_.push_back(std::move(timer));
  }

  QTemporaryDir home_;
  QTemporaryDir program_;
  std::unique_ptr<SimUsbBackend> backend_;
  StartupOptions options_;
  std::vector<std::unique_ptr<QTimer>> timers_;
  RecordingNotifier rec_;
  ScopedNotifier scope_{rec_};
};

// The program started on one simulated board, with its main window at hand.
class RunningProgram : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    Boards(1);
    ASSERT_EQ(Start(), StartupResult::Running);
    main = mdiMain::Instance();
    ASSERT_NE(main, nullptr);
  }
  // A menu item or toolbar button of the main window by its objectName.
  QAction* Action(const char* name) { return main->findChild<QAction*>(name); }

  mdiMain* main = nullptr;
};
