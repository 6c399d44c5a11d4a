// qd4107ctl: the evaluation board from the command line, for scripts and test benches.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/CtlApp.h"
#include "tools/WatchedBackend.h"

namespace {

void OnSignal(int signal) { RequestStop(signal); }

// Interrupts and hang-ups only ask to stop: the run ends at its next transfer and still releases its board. A closed
// output pipe becomes a write error instead of ending the process with the board claimed.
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
