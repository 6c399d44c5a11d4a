// Start-up of the program against a bare Qt 6 MDI program with as many widgets (bench/startup/reference_mdi.cpp),
// in interleaved runs on the X server of the session (make bench runs it under xvfb-run): the time from spawning the
// process to the first pass of its event loop, with one simulated board and without a board, the ratio of the
// medians, and the program's own start-up step by step (median time of each status line since the spawn). The
// reference also runs with a start-up window like the program's, for a second ratio: the program's start against
// the same work done plainly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Step {
  double ms;  // since the spawn
  std::string name;
};

struct Run {
  std::vector<Step> steps;
  double readyMs = 0;  // the "event loop" step
  int widgets = 0;
};

// Before each start: a program started right after the last one ended paid for that one's teardown (its windows and
// memory still being freed by the display server and the kernel): ~50 ms more in QApplication's constructor, for
// the program and the reference alike, which hid a part of the difference between them.
constexpr auto kSettle = std::chrono::milliseconds(300);
// How often the trace is read. The times come from the process itself; reading it more often only takes a core's
// time away from the programs measured (this machine may have only two).
constexpr auto kPoll = std::chrono::milliseconds(2);

// Starts `args` with a home, settings, data and runtime folder of its own and the trace on, waits for the first pass
// of its event loop, then ends it. Returns its steps relative to the spawn.
Run RunOnce(const std::vector<std::string>& args) {
  std::this_thread::sleep_for(kSettle);
  // In memory, as a desktop session's runtime folder is (the shared simulated boards keep their state there).
  char pattern[] = "/dev/shm/qd_startup_XXXXXX";
  char fallback[] = "/tmp/qd_startup_XXXXXX";
  const char* made = mkdtemp(pattern);
  const fs::path dir = made ? made : mkdtemp(fallback);
  const fs::path trace = dir / "trace";
  for (const char* sub : {"config", "data", "run"}) fs::create_directories(dir / sub);
  fs::permissions(dir / "run", fs::perms::owner_all);

  std::vector<std::string> env = {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                  "XDG_DATA_HOME=" + (dir / "data").string(),
                                  "XDG_RUNTIME_DIR=" + (dir / "run").string(), "QD_STARTUP_TRACE=" + trace.string()};
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("HOME=", 0) && v.rfind("XDG_", 0) && v.rfind("QD_STARTUP_TRACE=", 0)) env.push_back(v);
  }
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const long long t0 = NowNs();
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(dir);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);

  for (int i = 0; i < 5000 && run.readyMs == 0; ++i) {
    std::this_thread::sleep_for(kPoll);
    std::ifstream in(trace);
    run.steps.clear();
    long long ns = 0;
    std::string name;
    while (in >> ns && std::getline(in, name)) {
      name.erase(0, name.find_first_not_of(' '));
      run.steps.push_back({(ns - t0) / 1e6, name});
      if (name.rfind("event loop, ", 0) == 0) {
        run.readyMs = (ns - t0) / 1e6;
        run.widgets = std::atoi(name.c_str() + 12);
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) pid = 0;
    if (!pid) break;
  }
  if (pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  fs::remove_all(dir);
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program's steps: median time of each, in the order of the first run.
void PrintSteps(const std::string& title, const std::vector<Run>& runs) {
  if (runs.empty()) return;
  std::printf("\n%s: start-up step by step (median ms since the spawn, and the step's own share)\n", title.c_str());
  double previous = 0;
  for (size_t i = 0; i < runs.front().steps.size(); ++i) {
    std::vector<double> times;
    for (const Run& r : runs)
      if (i < r.steps.size()) times.push_back(r.steps[i].ms);
    const double t = Median(times);
    const std::string& name = runs.front().steps[i].name;
    std::printf("  %8.2f  %+7.2f  %s\n", t, t - previous, name.empty() ? "(blank line)" : name.c_str());
    previous = t;
  }
}

std::vector<double> ReadyTimes(const std::vector<Run>& runs) {
  std::vector<double> times;
  for (const Run& r : runs) times.push_back(r.readyMs);
  return times;
}

void BM_StartupToReady(benchmark::State& state, const char* boardSwitch) {
  // QD_BENCH_PROGRAM names another build of the program (an older one, for a before/after) to time instead.
  const char* other = std::getenv("QD_BENCH_PROGRAM");
  const std::string program = other && *other ? other : QD_PROGRAM;
  const std::string reference = QD_REFERENCE;
  // One run first, to learn the widget count and to warm the caches of all three.
  const std::string widgets = std::to_string(RunOnce({program, boardSwitch}).widgets);
  const std::vector<std::string> bare = {reference, widgets};
  // The same reference with a start-up window like the program's (the count includes its widgets): how much of the
  // difference a start-up window makes by itself.
  const std::vector<std::string> withWindow = {reference, widgets, "startup-window"};
  RunOnce(bare);
  RunOnce(withWindow);
  std::vector<Run> runs, refRuns, windowRuns;
  for (auto _ : state) {
    const Run r = RunOnce(bare);
    const Run w = RunOnce(withWindow);
    const Run p = RunOnce({program, boardSwitch});
    if (p.readyMs == 0 || r.readyMs == 0 || w.readyMs == 0) {
      state.SkipWithError("a program did not reach its event loop");
      return;
    }
    runs.push_back(p);
    refRuns.push_back(r);
    windowRuns.push_back(w);
    state.SetIterationTime(p.readyMs / 1000);
  }
  const double prog = Median(ReadyTimes(runs));
  const double ref = Median(ReadyTimes(refRuns));
  const double refWindow = Median(ReadyTimes(windowRuns));
  state.counters["program_ms"] = prog;
  state.counters["reference_ms"] = ref;
  state.counters["ratio"] = prog / ref;
  state.counters["reference_window_ms"] = refWindow;
  state.counters["ratio_window"] = prog / refWindow;
  state.counters["widgets"] = std::stoi(widgets);
  PrintSteps("reference", refRuns);
  PrintSteps("reference with a start-up window", windowRuns);
  PrintSteps(program + " " + boardSwitch, runs);
  std::printf("  ratio %.3f (program %.1f ms, reference %.1f ms, %s widgets)\n", prog / ref, prog, ref,
              widgets.c_str());
  std::printf("  ratio %.3f against the reference with a start-up window (%.1f ms)\n\n", prog / refWindow, refWindow);
}

BENCHMARK_CAPTURE(BM_StartupToReady, with_board, "-SIMBOARD")
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartupToReady, without_board, "-SIMBOARD=0")
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
