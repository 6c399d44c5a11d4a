#pragma once

// Ends of a front end asked for by a signal. The handlers only record the signal; the front end stops at the next
// transfer, releases its board and ends (the command-line tool with 128 + the signal number).

// Records `signal` as the reason to stop (async-signal-safe).
void RequestStop(int signal);
// The signal that asked to stop, 0 when none did.
int StopRequested();
// Forgets a stop request (tests).
void ClearStopRequest();
// Set while a front end reaches boards (from attaching to them until the claimed board is released): a signal then
// only asks to stop, so that the board is let go on the way out. Outside it, nothing is at stake and the signal
// handler may end the process at once, wherever it waits (an open that blocks, standard input, a full output pipe).
void SetStopDeferred(bool deferred);
bool StopDeferred();
// Defers stop requests for its lifetime.
class StopDeferral {
 public:
  StopDeferral() { SetStopDeferred(true); }
  ~StopDeferral() { SetStopDeferred(false); }
  StopDeferral(const StopDeferral&) = delete;
  StopDeferral& operator=(const StopDeferral&) = delete;
};
