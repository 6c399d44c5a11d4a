// qd4107d over its socket: the round trip of `FREQ <f>;*OPC?` (three register loads and an I/O update, then the
// answer), median in µs, and commands per second over one connection with the client keeping 100 in flight. Each on
// a simulated board in the same process (the server's own figure), and on a board held in the shared simulated
// boards' state file as `qd4107d --sim` holds it (each command stored once in the file, so that the other front ends
// see it). Targets: on the held board a median under 200 µs and over 5,000 commands per second (before each command
// was one batch of the shared boards, the state file was rewritten for every transfer: 0.43 ms and 3,100 per second
// in memory; a `qd4107ctl tone` is 60-110 ms).
// bench_server_visa.py measures the same through the real server with pyvisa.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "tests/common/ScpiServerRig.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

std::string FreqCommand(int64_t i) { return "FREQ " + std::to_string(10 + i % 90) + " MHZ;*OPC?"; }

// The run-time folder of the shared boards in memory, as a desktop session's $XDG_RUNTIME_DIR is (on a disk folder
// the file system's cost of replacing the state file comes on top: about 0.15 ms a command on ext4).
std::string MemoryFolder() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

// The rig of a benchmark: in-process boards (range 0) or the held shared board (range 1).
struct Rig {
  explicit Rig(const benchmark::State& state)
      : run(state.range(0) ? std::make_unique<TempRuntimeDir>(MemoryFolder()) : nullptr),
        server(run ? std::make_unique<ScpiServerRig>(run->StatePath()) : std::make_unique<ScpiServerRig>()) {}
  std::unique_ptr<TempRuntimeDir> run;
  std::unique_ptr<ScpiServerRig> server;
};

void BM_ServerRoundTrip(benchmark::State& state) {
  Rig rig(state);
  ScpiClient client(rig.server->port);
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
BENCHMARK(BM_ServerRoundTrip)->ArgName("held_shared_board")->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

void BM_ServerCommandsPerSecond(benchmark::State& state) {
  constexpr int kInFlight = 100;
  Rig rig(state);
  ScpiClient client(rig.server->port);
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
BENCHMARK(BM_ServerCommandsPerSecond)->ArgName("held_shared_board")->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
