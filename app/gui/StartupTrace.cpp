#include "app/gui/StartupTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

FILE* TraceFile() {
  static FILE* file = [] {
    const char* path = std::getenv("QD_STARTUP_TRACE");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

}  // namespace

void TraceStartup(const std::string& step) {
  FILE* f = TraceFile();
  if (!f) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(f, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, step.c_str());
  std::fflush(f);
}
