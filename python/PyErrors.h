#pragma once

#include <pybind11/pybind11.h>

#include <string>

// The module's exceptions and its logger.
//
// Every OpError becomes a subclass of qd4107.Error by its kind (BadValue is also a ValueError, TransferFailed an
// OSError, so that the clauses scripts already have catch them), with the message as it stands and what the error
// concerns as fields: .slot on every error (None when it concerns no board), BoardTaken.owner_id and .owner_name,
// BadFile.line. A transfer failure is also logged.
void DefineExceptions(pybind11::module_& m);

// One record on the logger "qd4107" (logging.getLogger("qd4107")) at `level` ("info", "warning"). From any thread,
// with or without the GIL; nothing once the interpreter is shutting down. A failure of the logging itself goes to
// sys.unraisablehook, never to the caller.
void Log(const char* level, const std::string& message);

// `message` as a warnings.warn(UserWarning) at the caller's line. Throws py::error_already_set when the warning
// filter turns it into an error.
void Warn(const std::string& message);
