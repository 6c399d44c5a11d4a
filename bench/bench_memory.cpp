// A long session on a simulated board: the program started as `make run` starts it, and the Single Tone window's LOAD
// clicked 100,000 times. Every click sends five transfers; what the simulated boards record of them is bounded, so the
// heap in use after the clicks must be what it was after the first thousand. "bytes_per_load" is the heap growth
// between click 1,000 and the last click divided by the clicks in between (0 when memory stays flat).
#include <malloc.h>

#include <QPushButton>

#include "base/gui/FormRegistry.h"
#include "bench/ProgramRig.h"

namespace {

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void BM_LoadClicks(benchmark::State& state) {
  ProgramRig rig;
  if (!rig.Start(state)) return;
  QWidget* tone = FindForm("frmSTControl");
  auto* load = tone ? tone->findChild<QPushButton*>("cmdLoad") : nullptr;
  if (!load) {
    state.SkipWithError("no LOAD button in the Single Tone window");
    return;
  }
  constexpr long kWarmUp = 1000;
  double warm = 0;
  long clicks = 0;
  for (auto _ : state) {
    load->click();
    if (++clicks == kWarmUp) {
      QCoreApplication::processEvents();
      warm = HeapInUse();
    }
  }
  QCoreApplication::processEvents();
  const double growth = HeapInUse() - warm;
  state.counters["heap_growth_kB"] = growth / 1024;
  state.counters["bytes_per_load"] = clicks > kWarmUp ? growth / static_cast<double>(clicks - kWarmUp) : 0;
  SimUsbBackend& backend = rig.Backend();
  state.counters["trace_entries"] = static_cast<double>(backend.Trace().size() + backend.Board(0)->Trace().size());
}
BENCHMARK(BM_LoadClicks)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunProgramBenchmarks(argc, argv); }
