#pragma once

#include <string>

// A timeline of the start-up for the start-up benchmark. When the environment variable QD_STARTUP_TRACE names a
// file, every step appends one line to it: the monotonic clock (CLOCK_MONOTONIC) in nanoseconds, a space, the step
// (a status line, or a marker such as "event loop"). Without the variable nothing is written and nothing is timed.
void TraceStartup(const std::string& step);
