// qd4107ctl: the evaluation board from the command line, for scripts and test benches.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "session/StopRequest.h"
#include "tools/CtlApp.h"

namespace {

// Writes "qd4107ctl: interrupted by signal N" with async-signal-safe calls only.
void SayInterrupted(int signal) {
  static constexpr char kPrefix[] = "qd4107ctl: interrupted by signal ";
  char text[sizeof kPrefix + 3];
  size_t n = sizeof kPrefix - 1;
  std::memcpy(text, kPrefix, n);
  if (signal >= 10) text[n++] = static_cast<char>('0' + signal / 10 % 10);
  text[n++] = static_cast<char>('0' + signal % 10);
  text[n++] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(2, text, n);
}

// While a board may be claimed the signal only asks to stop: the run ends at its next transfer and still releases
// its board. Anywhere else the run ends at once with the same exit code.
void OnSignal(int signal) {
  if (!StopDeferred()) {
    SayInterrupted(signal);
    ::_exit(128 + signal);
  }
  RequestStop(signal);
}

// No SA_RESTART: a read or open that waits returns, so that the run notices the request. A closed output pipe becomes
// a write error instead of ending the process with the board claimed.
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  std::vector<std::string> args(argv + 1, argv + argc);
  CtlEnvironment env = DefaultCtlEnvironment(std::cout, std::cerr);
  const int code = RunCtl(args, env);
  std::cout.flush();
  return code;
}
