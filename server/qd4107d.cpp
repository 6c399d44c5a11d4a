// qd4107d: the evaluation board as a SCPI instrument, for bench scripts (VISA, the LXI tools) on port 5025.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "server/ServerApp.h"

int main(int argc, char** argv) {
  // A client that goes while its answer is written is an error on that socket, not the end of the server.
  std::signal(SIGPIPE, SIG_IGN);
  return RunServer(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
