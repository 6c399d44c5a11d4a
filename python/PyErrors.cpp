#include "python/PyErrors.h"

#include <Python.h>

#include <array>
#include <utility>

#include "chip/OpError.h"

namespace py = pybind11;

namespace {

// The classes live as long as the module; they are never destroyed (the interpreter may be gone by then).
struct Classes {
  PyObject* error = nullptr;
  PyObject* boardNotFound = nullptr;
  PyObject* boardTaken = nullptr;
  PyObject* transferFailed = nullptr;
  PyObject* badFile = nullptr;
  PyObject* badValue = nullptr;
  PyObject* clockError = nullptr;
};
Classes gClasses;

// A class named qd4107.<name> on `bases`, with class attributes `fields` (all None) so that an instance raised by a
// script itself has them too.
PyObject* NewException(py::module_& m, const char* name, const char* doc, const py::tuple& bases,
                       std::initializer_list<const char*> fields) {
  py::dict attributes;
  for (const char* f : fields) attributes[f] = py::none();
  const std::string full = std::string("qd4107.") + name;
  PyObject* e = PyErr_NewExceptionWithDoc(full.c_str(), doc, bases.ptr(), attributes.ptr());
  if (e == nullptr) throw py::error_already_set();
  m.attr(name) = py::handle(e);
  return e;
}

PyObject* ClassOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NoBoard:
      return gClasses.boardNotFound;
    case ErrorKind::BoardTaken:
      return gClasses.boardTaken;
    case ErrorKind::Transfer:
      return gClasses.transferFailed;
    case ErrorKind::BadFile:
      return gClasses.badFile;
    case ErrorKind::BadValue:
      return gClasses.badValue;
    case ErrorKind::Clock:
      return gClasses.clockError;
    case ErrorKind::Failure:
    case ErrorKind::Usage:
    case ErrorKind::Interrupted:
      break;
  }
  return gClasses.error;
}

py::object OrNone(bool known, py::object value) { return known ? std::move(value) : py::object(py::none()); }

void Raise(const OpError& e) {
  const ErrorDetail& d = e.Detail();
  if (e.Kind() == ErrorKind::Transfer) Log("warning", e.what());
  const auto type = py::reinterpret_borrow<py::object>(ClassOf(e.Kind()));
  py::object error = type(e.what());
  error.attr("slot") = OrNone(d.slot >= 0, py::int_(d.slot));
  if (e.Kind() == ErrorKind::BoardTaken) {
    error.attr("owner_id") = OrNone(d.ownerId != 0, py::int_(d.ownerId));
    error.attr("owner_name") = OrNone(!d.ownerName.empty(), py::str(d.ownerName));
  }
  if (e.Kind() == ErrorKind::BadFile) error.attr("line") = OrNone(d.line > 0, py::int_(d.line));
  PyErr_SetObject(type.ptr(), error.ptr());
}

}  // namespace

void DefineExceptions(py::module_& m) {
  const auto builtin = [](PyObject* t) { return py::reinterpret_borrow<py::object>(t); };
  gClasses.error = NewException(m, "Error",
                                "Any failure of the module; the message is the one qd4107ctl gives. .slot: the "
                                "board's slot where the failure concerns one, else None.",
                                py::make_tuple(builtin(PyExc_Exception)), {"slot"});
  const py::object error = builtin(gClasses.error);
  gClasses.boardNotFound =
      NewException(m, "BoardNotFound", "No board found, or none in the slot asked for, or the board is closed.",
                   py::make_tuple(error), {});
  gClasses.boardTaken = NewException(m, "BoardTaken",
                                     "The board is held by another running instance, or by another qd4107ctl, "
                                     "qd4107d or Python session for longer than the wait. .owner_id: the holder's "
                                     "instance ID, .owner_name: what it calls itself (\"QD4107Ev\", \"python\"), "
                                     "each None when not known.",
                                     py::make_tuple(error), {"owner_id", "owner_name"});
  gClasses.transferFailed = NewException(
      m, "TransferFailed", "A transfer to or from the board failed: what was asked may be half done. Also an OSError.",
      py::make_tuple(error, builtin(PyExc_OSError)), {});
  gClasses.badFile = NewException(m, "BadFile",
                                  "A setup or state file that cannot be read, is malformed, or cannot be written. "
                                  ".line: the line of the file at fault (1 is the first), None when none.",
                                  py::make_tuple(error), {"line"});
  gClasses.badValue = NewException(m, "BadValue",
                                   "A value of the wrong type, form or size; the message names the value and the "
                                   "range. Nothing was written. Also a ValueError.",
                                   py::make_tuple(error, builtin(PyExc_ValueError)), {});
  gClasses.clockError = NewException(m, "ClockError",
                                     "The chip cannot run at its system clock (PLL not locked, or above 250 MHz); "
                                     "nothing was written.",
                                     py::make_tuple(error), {});
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const OpError& e) {
      Raise(e);
    }
  });
}

void Log(const char* level, const std::string& message) {
  if (!Py_IsInitialized() || _Py_IsFinalizing()) return;
  py::gil_scoped_acquire gil;
  // Whatever error is being raised stays raised.
  py::error_scope keep;
  try {
    py::module_::import("logging").attr("getLogger")("qd4107").attr(level)("%s", message);
  } catch (py::error_already_set& e) {
    e.discard_as_unraisable("qd4107 logging");
  }
}

void Warn(const std::string& message) {
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}
