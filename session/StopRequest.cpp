#include "session/StopRequest.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gStopDeferred = 0;
}  // namespace

void RequestStop(int signal) { gStopSignal = signal; }
int StopRequested() { return gStopSignal; }
void ClearStopRequest() { gStopSignal = 0; }
void SetStopDeferred(bool deferred) { gStopDeferred = deferred ? 1 : 0; }
bool StopDeferred() { return gStopDeferred != 0; }
