// What the program costs while it sits idle with every window open: the USB check, the LOAD blink timers of the chip
// windows and the register map viewer's 60 ms tick all keep running. Each iteration lets the event loop run for one
// second of wall time and counts the CPU time the whole process used in it; "core_pct" is that share of one core.
// The program runs as `make run` starts it (one simulated board).
#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>

#include "base/gui/FormRegistry.h"
#include "bench/ProgramRig.h"
#include "shell/gui/FormFactory.h"
#include "shell/mdiMain.h"

namespace {

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

void RunEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_IdleEveryWindowOpen(benchmark::State& state) {
  ProgramRig rig;
  if (!rig.Start(state)) return;
  mdiMain* main = mdiMain::Instance();
  main->show();
  for (const char* name : {"frmControl", "frmSTControl", "frmProfile", "frmDRG", "frmDebug", "frmRegMapVals"})
    if (HasFormCreator(name)) main->ShowChildForm(name);
  state.counters["windows"] = static_cast<double>(LoadedFormNames().size());
  RunEventLoopFor(500);  // let the opening settle

  double cpuTotal = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    RunEventLoopFor(1000);
    const double used = ProcessCpuSeconds() - before;
    cpuTotal += used;
    state.SetIterationTime(used);
  }
  state.counters["core_pct"] = 100.0 * cpuTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleEveryWindowOpen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunProgramBenchmarks(argc, argv); }
