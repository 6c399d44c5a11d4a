#pragma once

#include <functional>

// SIGINT, SIGTERM and SIGHUP end the program the way File > Exit does (settings saved, the board released, the
// instance socket removed) instead of killing it with its board still claimed.
//
// BlockExitSignals() makes the three signals only ask (from the start of main): a request that comes while start-up
// runs waits for the event loop. ListenForExitSignals() then runs `exit` from the event loop once per request.
void BlockExitSignals();
void ListenForExitSignals(std::function<void()> exit);
