// The hot paths of an edit: the system clock every conversion asks for, the word conversions, and one register
// written to the chip and read back (here over the simulated board, so the USB round trips cost nothing and what is
// measured is the program's own work per transfer).
#include <benchmark/benchmark.h>

#include "board/cQD4107EvalBd.h"
#include "chip/ChipOps.h"
#include "chip/CommandRecorder.h"
#include "chip/modEditOutFreq.h"
#include "regmap/Decimal.h"
#include "sim/SimUsbBackend.h"
#include "tests/common/SimRig.h"
#include "usb/clsEZUSB.h"

namespace {

void BM_SysClk(benchmark::State& state) {
  SimRig rig(1, QD_DEF_FILE);
  for (auto _ : state) benchmark::DoNotOptimize(rig.board->SysClk());
}
BENCHMARK(BM_SysClk);

void BM_CalcFTW(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(CalcFTW(100.0, 250.0, n));
}
BENCHMARK(BM_CalcFTW)->Arg(32)->Arg(48);

void BM_CalcFout(benchmark::State& state) {
  const Decimal word(1717986918);
  for (auto _ : state) benchmark::DoNotOptimize(CalcFout(word, 250.0, 32));
}
BENCHMARK(BM_CalcFout);

void BM_DecimalDivide(benchmark::State& state) {
  const Decimal a(1600307), b(537159);
  for (auto _ : state) benchmark::DoNotOptimize(a / b);
}
BENCHMARK(BM_DecimalDivide);

void BM_SerialLoadAndRead32(benchmark::State& state) {
  SimRig rig(1, QD_DEF_FILE);
  const std::string word = "01100110011001100110011001100110";
  std::string back;
  for (auto _ : state) {
    rig.board->SerialLoad(3, word);
    rig.board->SerialRead(3, back);
    state.PauseTiming();
    rig.backend->ClearTrace();  // the trace would otherwise grow with every iteration
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SerialLoadAndRead32);

// The Single Tone window's LOAD (registers 3, 4, 5 and I/O update) without (0) and with (1) the command log
// recording it: the difference is what recording costs a LOAD.
void BM_LoadRecorded(benchmark::State& state) {
  SimRig rig(1, QD_DEF_FILE);
  CommandRecorder log;
  if (state.range(0) == 1) log.Attach(*rig.board, {});
  for (auto _ : state) {
    RecordScope op(&log, "Single Tone Control: LOAD");
    LoadRegs(*rig.board, {3, 4, 5}, true);
    state.PauseTiming();
    rig.backend->ClearTrace();
    rig.backend->Board(0)->ClearTrace();
    state.ResumeTiming();
  }
  state.counters["ops"] = benchmark::Counter(static_cast<double>(log.Ops().size() + log.Session().dropped),
                                             benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadRecorded)->ArgName("recording")->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
