// qd4107d over its socket on a simulated board (in-process, so the figure is the server's and not the state file's):
// the round trip of `FREQ <f>;*OPC?` (three register loads and an I/O update, then the answer), median in µs, and
// commands per second over one connection with the client keeping 100 in flight. Targets: < 2 ms, > 1,000/s
// (a `qd4107ctl tone` is 60-110 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "tests/common/ScpiServerRig.h"

namespace {

std::string FreqCommand(int64_t i) { return "FREQ " + std::to_string(10 + i % 90) + " MHZ;*OPC?"; }

void BM_ServerRoundTrip(benchmark::State& state) {
  ScpiServerRig server;
  ScpiClient client(server.port);
  std::vector<double> us;
  int64_t i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (client.Ask(FreqCommand(i++)) != "1") {
      state.SkipWithError("no answer");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (us.empty()) return;
  std::nth_element(us.begin(), us.begin() + static_cast<std::ptrdiff_t>(us.size() / 2), us.end());
  state.counters["median_us"] = us[us.size() / 2];
}
BENCHMARK(BM_ServerRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_ServerCommandsPerSecond(benchmark::State& state) {
  constexpr int kInFlight = 100;
  ScpiServerRig server;
  ScpiClient client(server.port);
  int64_t i = 0;
  for (auto _ : state) {
    for (int k = 0; k < kInFlight - 1; ++k) client.Send("FREQ " + std::to_string(10 + i++ % 90) + " MHZ");
    if (client.Ask(FreqCommand(i++)) != "1") {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kInFlight);
}
BENCHMARK(BM_ServerCommandsPerSecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
