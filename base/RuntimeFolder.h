#pragma once

#include <string>

// The folder for this user's run-time files (the shared simulated boards, the sockets of running copies):
// $XDG_RUNTIME_DIR when it is a usable absolute folder, else qd4107-<uid> in the temp folder ($TMPDIR, else /tmp),
// created when missing and accepted only when it is a folder of this user that nobody else may enter.
// Returns the folder without a trailing slash; empty (and `error` set when given) when neither can be used.
// When the temp folder serves, `fallback` (when given) says so and why, one line to show the user.
std::string UserRuntimeFolder(std::string* error = nullptr, std::string* fallback = nullptr);
