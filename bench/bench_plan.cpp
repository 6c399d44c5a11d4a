// The frequency plan follows typing in the Single Tone field: the plan of a tone must cost far less than a
// keystroke (target: under 1 ms for N = 15), and the spur-clear search around it must stay interactive (target:
// under 50 ms for ±1 MHz at 250 MHz).
#include <benchmark/benchmark.h>

#include "chip/FreqPlan.h"

namespace {

constexpr uint32_t k100MHz = 1717986918;  // at 250 MHz
constexpr uint32_t kNearThird = 1431655765;

void BM_FreqPlan(benchmark::State& state) {
  const FreqPlanSettings s{.harmonics = static_cast<int>(state.range(0)), .zones = 6, .bandMHz = 1};
  for (auto _ : state) benchmark::DoNotOptimize(MakeFreqPlan(k100MHz, 250, s));
}
BENCHMARK(BM_FreqPlan)->Arg(15)->Arg(kPlanMaxHarmonics)->Unit(benchmark::kMicrosecond);

// ±1 MHz is 34 million words; near fs/3 most of them are blocked, so the list of blocked intervals is longest there.
void Search(benchmark::State& state, uint32_t word) {
  const SpurClearSettings s{.toleranceMHz = 1, .minDistanceMHz = 0.5, .harmonics = static_cast<int>(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(FindSpurClear(word, 250, s));
}
void BM_SpurClear100MHz(benchmark::State& state) { Search(state, k100MHz); }
void BM_SpurClearNearThird(benchmark::State& state) { Search(state, kNearThird); }
BENCHMARK(BM_SpurClear100MHz)->Arg(15)->Arg(kPlanMaxHarmonics)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpurClearNearThird)->Arg(15)->Arg(kPlanMaxHarmonics)->Unit(benchmark::kMicrosecond);

}  // namespace
