// The ramp preview is recomputed on every edit of a ramp field, control bit or the clock: from the register texts to
// the figures and the curve it must stay far below what a keystroke may cost (target: under 2 ms for any ramp).
#include <benchmark/benchmark.h>

#include "chip/RampPreview.h"

namespace {

std::string Bin(uint64_t v, int bits) {
  std::string s(static_cast<size_t>(bits), '0');
  for (int b = 0; b < bits; ++b)
    if ((v >> b) & 1) s[s.size() - 1 - static_cast<size_t>(b)] = '1';
  return s;
}

void Recompute(benchmark::State& state, uint64_t limit1, uint64_t step, uint64_t rate) {
  const std::string reg0 = Bin(1u << 11, 32);
  const std::string reg6 = Bin(limit1 << 32, 64);
  const std::string reg7 = Bin((step << 32) | step, 64);
  const std::string reg8 = Bin((rate << 16) | rate, 32);
  for (auto _ : state) {
    const RampPreview p = ComputeRampPreview(RampSetupFromRegs(reg0, reg6, reg7, reg8, 250.0, 3));
    benchmark::DoNotOptimize(RampFigureRows(p));
    benchmark::DoNotOptimize(p.curve.data());
  }
}

// The longest ramp the words allow (2^32 - 1 steps each way, drawn by its corners) and the busiest staircase drawn
// step by step.
void BM_RampPreviewLongest(benchmark::State& state) { Recompute(state, 0xFFFFFFFFu, 1, 65535); }
BENCHMARK(BM_RampPreviewLongest)->Unit(benchmark::kMicrosecond);
void BM_RampPreviewDrawnSteps(benchmark::State& state) { Recompute(state, 400, 1, 250); }
BENCHMARK(BM_RampPreviewDrawnSteps)->Unit(benchmark::kMicrosecond);

}  // namespace
