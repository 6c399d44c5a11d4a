#pragma once
// The program started in-process as `make run` starts it (one simulated board), with a home, settings and program
// folder of its own so a run leaves nothing behind, and a main() that runs the benchmarks on the X server of the
// session (make bench runs xvfb-run) or offscreen without one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/mMain.h"
#include "sim/SimUsbBackend.h"

class ProgramRig {
 public:
  ProgramRig() {
    qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.filePath("config"));
    QFile::copy(QD_DEF_FILE, program_.filePath("RMDefFile.txt"));
    backend_ = SimUsbBackend::WithBoards(1, program_.filePath("RMDefFile.txt").toStdString());
  }
  ~ProgramRig() {
    if (running_) ExitApplication();
  }

  // Runs the start-up with the command-line switches `args`; false (and the benchmark skipped) when it does not
  // reach the running state.
  bool Start(benchmark::State& state, std::vector<std::string> args = {}) {
    StartupOptions options;
    options.args = std::move(args);
    options.backend = backend_.get();
    options.programFolder = program_.path().toStdString();
    options.installNotifier = false;
    running_ = Main(options) == StartupResult::Running;
    if (!running_) state.SkipWithError("start-up failed");
    return running_;
  }
  SimUsbBackend& Backend() { return *backend_; }
  // A file in the rig's own folder.
  std::string FilePath(const char* name) const { return home_.filePath(name).toStdString(); }

 private:
  QTemporaryDir home_, program_;
  std::unique_ptr<SimUsbBackend> backend_;
  bool running_ = false;
};

// The benchmarks' main: on the X server of the session when there is one, else offscreen.
inline int RunProgramBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
