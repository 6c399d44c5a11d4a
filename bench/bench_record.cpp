// What the command log costs a LOAD: the Single Tone window's LOAD clicked in the running program (one simulated
// board, as `make run` starts it) with the recorder detached, as the program was before it recorded anything; with
// the recorder on, as the program runs by default; and with the -RECORD file written and the Command Log window
// open and following. "ops" is the number of operations recorded per click (1 while recording, 0 detached).
#include <QPushButton>

#include "base/gui/FormRegistry.h"
#include "bench/ProgramRig.h"
#include "chip/CommandRecorder.h"
#include "shell/mdiMain.h"

namespace {

enum Mode { kDetached, kRecording, kFile, kWindow };

void BM_LoadClick(benchmark::State& state) {
  ProgramRig rig;
  const auto mode = static_cast<Mode>(state.range(0));
  std::vector<std::string> args;
  if (mode == kFile) args.push_back("-RECORD=" + rig.FilePath("session.py"));
  if (!rig.Start(state, args)) return;
  mdiMain* main = mdiMain::Instance();
  CommandRecorder& recorder = main->Recorder();
  if (mode == kDetached) recorder.Detach();
  if (mode == kWindow) main->ShowChildForm("frmCommandLog");
  QWidget* tone = FindForm("frmSTControl");
  auto* load = tone ? tone->findChild<QPushButton*>("cmdLoad") : nullptr;
  if (!load) {
    state.SkipWithError("no LOAD button in the Single Tone window");
    return;
  }
  long recorded = 0;
  const int listener = recorder.AddListener([&recorded](const RecordedOp&) { ++recorded; });
  for (auto _ : state) {
    load->click();
    state.PauseTiming();
    rig.Backend().ClearTrace();  // the simulated board's trace would otherwise grow with every click
    rig.Backend().Board(0)->ClearTrace();
    state.ResumeTiming();
  }
  recorder.RemoveListener(listener);
  state.counters["ops"] = benchmark::Counter(static_cast<double>(recorded), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadClick)
    ->ArgName("mode")
    ->Arg(kDetached)
    ->Arg(kRecording)
    ->Arg(kFile)
    ->Arg(kWindow)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunProgramBenchmarks(argc, argv); }
