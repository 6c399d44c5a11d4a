// qd4107ctl end to end: one `tone` command on the shared simulated board, from starting the process to its exit
// (enumeration, claim, register 0, 1, 3, 4, 5 read, three register loads, I/O update, release). Target: < 50 ms.
// And one `read FTW` (target: < 20 ms), with what sharing the board costs it: how often the run takes the state
// file's lock and rewrites the file. Each transfer used to be a visit of its own: `read FTW` took the lock 91 times
// and rewrote the file 36 times (66 ms); the claim, the command and the release are now one visit each, and only a
// visit that changed the boards writes: 5 locks, 2 writes, 14 ms (release build, 2 busy cores).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>

#include "tests/common/ChildProcess.h"
#include "tests/common/SimRig.h"
#include "tests/common/TempRuntimeDir.h"
#include "tools/CtlApp.h"

namespace {

// A session's runtime folder is in memory (tmpfs); so is this one where the machine has /dev/shm.
std::string MemoryFolder() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

void BM_CtlReadEndToEnd(benchmark::State& state) {
  TempRuntimeDir run(MemoryFolder());
  std::filesystem::create_directories(run.Path() + "/config");
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", run.Path() + "/config"}};
  const std::vector<std::string> args = {"--sim", "read", "FTW"};
  if (RunChild(QD4107CTL, args, env).exitCode != 0) {
    state.SkipWithError("qd4107ctl --sim read FTW failed");
    return;
  }
  for (auto _ : state) {
    const ChildResult r = RunChild(QD4107CTL, args, env);
    if (r.exitCode != 0) {
      state.SkipWithError(r.err.c_str());
      break;
    }
  }
}
BENCHMARK(BM_CtlReadEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same command in this process, on the tool's own code path, counting the state file's locks and rewrites.
void BM_CtlReadStateFileVisits(benchmark::State& state) {
  TempRuntimeDir run(MemoryFolder());
  const std::string statePath = run.StatePath();
  SharedSimUsbBackend* last = nullptr;
  std::ostringstream out, err;
  CtlEnvironment env;
  env.out = &out;
  env.err = &err;
  env.defFilePath = DefFilePath();
  env.makeBackend = [&](const std::optional<SimBoardOptions>& sim, std::string& error) -> std::unique_ptr<UsbBackend> {
    auto b = SharedSimUsbBackend::Attach(sim.value_or(SimBoardOptions{}), DefFilePath(), statePath, error);
    last = b.get();
    return b;
  };
  const std::vector<std::string> args = {"--sim", "read", "FTW"};
  int locks = 0, writes = 0;
  for (auto _ : state) {
    if (RunCtl(args, env) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    // Attach's own visit included: it is part of every run.
    locks += last ? last->LockCount() : 0;
    writes += last ? last->WriteCount() : 0;
  }
  const auto perRun = [&](int n) { return benchmark::Counter(static_cast<double>(n) / state.iterations()); };
  state.counters["locks"] = perRun(locks);
  state.counters["state_writes"] = perRun(writes);
}
BENCHMARK(BM_CtlReadStateFileVisits)->Unit(benchmark::kMillisecond);

void BM_CtlToneEndToEnd(benchmark::State& state) {
  TempRuntimeDir run(MemoryFolder());
  std::filesystem::create_directories(run.Path() + "/config");
  const std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", run.Path() + "/config"}};
  const std::vector<std::string> args = {"--sim", "tone", "100"};
  if (RunChild(QD4107CTL, args, env).exitCode != 0) {  // the first run also makes the board
    state.SkipWithError("qd4107ctl --sim tone 100 failed");
    return;
  }
  // The runs' own CPU time as well: the wall time also holds whatever else the machine is busy with.
  rusage before{};
  ::getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state) {
    const ChildResult r = RunChild(QD4107CTL, args, env);
    if (r.exitCode != 0) {
      state.SkipWithError(r.err.c_str());
      break;
    }
  }
  rusage after{};
  ::getrusage(RUSAGE_CHILDREN, &after);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  const double cpu = ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
  state.counters["child_cpu_ms"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CtlToneEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
