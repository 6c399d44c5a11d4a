#pragma once

#include <pybind11/pybind11.h>

// qd4107.Board (a claimed board, from qd4107.open) on module `m`.
void DefineBoardClass(pybind11::module_& m);
