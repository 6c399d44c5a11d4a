#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The instrument server qd4107d as a function: reads its command line, claims the board, serves it until SIGINT,
// SIGTERM or SIGHUP, and releases it. Returns the exit code (0 after a signal; the command-line tool's codes for a
// board that cannot be had, 2 for a command line that cannot be understood, 1 when the address cannot be taken).
int RunServer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
