// qd4107ctl end to end: one `tone` command on the shared simulated board, from starting the process to its exit
// (enumeration, claim, register 0, 1, 3, 4, 5 read, three register loads, I/O update, release). Target: < 50 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "tests/common/ChildProcess.h"
#include "tests/common/TempRuntimeDir.h"

namespace {

void BM_CtlToneEndToEnd(benchmark::State& state) {
  // A session's runtime folder is in memory (tmpfs); so is this one where the machine has /dev/shm.
  std::error_code ec;
  TempRuntimeDir run(std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm"
                                                                   : std::filesystem::temp_directory_path().string());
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
