// The Python module `qd4107`: Python types and exceptions over PyBoard (the tool's claim and commands, the chip
// layer's functions). Numbers go in in base units (Hz, degrees, seconds) as int, float, Decimal or Fraction, or as
// text in the tool's units; what the chip makes comes back exact as fractions.Fraction.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "chip/ChipOps.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "chip/modEditOutFreq.h"
#include "chip/modRampParams.h"
#include "python/PyBindBoard.h"
#include "python/PyBoard.h"
#include "python/PyValues.h"
#include "regmap/ErrRecord.h"

namespace py = pybind11;

namespace {

py::object gError, gBoardNotFound, gBoardTaken, gTransferFailed, gBadFile, gBadValue, gClockError;

py::object NewException(py::module_& m, const char* name, const char* doc, const py::object& base) {
  const std::string full = std::string("qd4107.") + name;
  auto e = py::reinterpret_steal<py::object>(
      PyErr_NewExceptionWithDoc(full.c_str(), doc, base ? base.ptr() : nullptr, nullptr));
  m.attr(name) = e;
  return e;
}

void DefineExceptions(py::module_& m) {
  gError = NewException(m, "Error", "Any failure of the module; the message is the one qd4107ctl gives.", {});
  gBoardNotFound = NewException(m, "BoardNotFound", "No board found, or none in the slot asked for.", gError);
  gBoardTaken = NewException(m, "BoardTaken",
                             "The board is held by another running instance (the message names it), or by "
                             "another qd4107ctl, qd4107d or Python session for longer than the wait.",
                             gError);
  gTransferFailed = NewException(m, "TransferFailed",
                                 "A transfer to or from the board failed: what was asked may be half done.", gError);
  gBadFile =
      NewException(m, "BadFile", "A setup file that cannot be read, is malformed, or cannot be written.", gError);
  gBadValue =
      NewException(m, "BadValue", "A value out of range or of the wrong form (the message names the range).", gError);
  gClockError = NewException(m, "ClockError",
                             "The chip cannot run at its system clock (PLL not locked, or above 250 MHz); nothing "
                             "was written.",
                             gError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const OpError& e) {
      const std::pair<ErrorKind, py::object*> kinds[] = {
          {ErrorKind::NoBoard, &gBoardNotFound},   {ErrorKind::BoardTaken, &gBoardTaken},
          {ErrorKind::Transfer, &gTransferFailed}, {ErrorKind::BadFile, &gBadFile},
          {ErrorKind::BadValue, &gBadValue},       {ErrorKind::Clock, &gClockError}};
      py::object type = gError;
      for (const auto& [kind, exception] : kinds)
        if (e.Kind() == kind) type = *exception;
      PyErr_SetString(type.ptr(), e.what());
    }
  });
}

double ClockMHz(const py::handle& hz, const std::string& what) {
  return ReadValue(hz, Quantity::Frequency, what).value.ToDouble();
}

void DefineConversions(py::module_& m) {
  m.def(
      "ftw",
      [](const py::object& freq_hz, const py::object& sysclk_hz) {
        const QuantityText f = ReadValue(freq_hz, Quantity::Frequency, "frequency");
        return FrequencyWordOf(f.value, ClockMHz(sysclk_hz, "system clock"), f.shown);
      },
      py::arg("freq_hz"), py::arg("sysclk_hz"),
      "The 32-bit tuning word of a frequency at a system clock, as qd4107ctl tone computes it: the exact quotient "
      "rounded to the nearest word. Both in Hz (or text in MHz, or with a unit). BadValue when the chip cannot make "
      "the frequency.");
  m.def(
      "frequency",
      [](uint32_t word, const py::object& sysclk_hz) {
        return FractionOf(ExactFrequencyText(word, ClockMHz(sysclk_hz, "system clock"), kToneFTWBits), 6);
      },
      py::arg("word"), py::arg("sysclk_hz"), "The exact frequency (Fraction, Hz) a 32-bit tuning word makes.");
  m.def(
      "pow",
      [](const py::object& degrees) {
        const QuantityText d = ReadValue(degrees, Quantity::Phase, "phase");
        return PhaseWordOf(d.value, d.shown);
      },
      py::arg("degrees"),
      "The 14-bit phase word of an angle in degrees, wrapped into 0 to 360 (-90 is 270): the exact quotient rounded "
      "to the nearest word, an exact half up, as for frequencies. BadValue beyond every range (1e400).");
  m.def(
      "phase",
      [](int word) {
        if (word < 0 || word > 16383)
          throw BadValueError(ValueFault::OutOfRange,
                              "phase word " + std::to_string(word) + " is out of range: 0 to 16383");
        return FractionOf(ExactPhaseText(word));
      },
      py::arg("word"), "The exact angle (Fraction, degrees) of a 14-bit phase word.");
  m.def(
      "ramp_rate_word",
      [](const py::object& seconds, const py::object& sysclk_hz) {
        const QuantityText us = ReadValue(seconds, Quantity::Interval, "interval");
        const int word = CalculateRAMRRWord(us.value.Text(), ClockMHz(sysclk_hz, "system clock"));
        if (us.value.negative || word < 0 || word > kRampRateMax)
          throw BadValueError(ValueFault::OutOfRange, "interval " + us.shown + " is out of range: 0 to " +
                                                          std::to_string(kRampRateMax) + " clock periods");
        return word;
      },
      py::arg("seconds"), py::arg("sysclk_hz"),
      "The 16-bit ramp-rate word of a step interval (seconds, or text in µs) at a system clock: clock periods, "
      "rounded half to even. BadValue beyond 65535 periods.");
  m.def(
      "ramp_rate_time",
      [](int word, const py::object& sysclk_hz) {
        return CalculateRAMRRTime(word, ClockMHz(sysclk_hz, "system clock")) * 1e-6;
      },
      py::arg("word"), py::arg("sysclk_hz"), "The step interval (seconds) of a ramp-rate word at a system clock.");
  m.def(
      "modulus_words",
      [](const py::object& M, const py::object& N) {
        const auto [m, n] = ReadModulusPair(NumberText(M, "modulus M"), NumberText(N, "modulus N"));
        const ModulusWords w = ModulusWordsFor(m, n);
        const py::object Int = py::module_::import("builtins").attr("int");
        return py::make_tuple(Int(w.bftw.ToString()), Int(w.modLimit.ToString()), Int(w.modStep.ToString()));
      },
      py::arg("M"), py::arg("N"),
      "The programmable-modulus words of M/N: (base tuning word, limit N, step M*2^32 - N*base).");
}

void DefineBoards(py::module_& m) {
  m.def(
      "boards",
      [](bool sim) {
        std::vector<BoardInfo> boards;
        {
          py::gil_scoped_release release;
          boards = ListAllBoards(sim);
        }
        py::list out;
        for (const BoardInfo& b : boards) {
          py::dict d;
          d["slot"] = b.slot;
          d["device"] = b.device;
          d["simulated"] = sim;
          d["firmware"] = b.firmware;
          d["owner"] = OwnerKindName(b.kind);
          d["owner_id"] = b.OwnerId();
          d["owner_text"] = b.owner.text;
          d["owner_name"] = b.owner.name.empty() ? py::object(py::none()) : py::object(py::str(b.owner.name));
          out.append(d);
        }
        return out;
      },
      py::arg("sim") = false,
      "Every board as qd4107ctl list --json gives it: dicts with slot, device, simulated, firmware, owner (\"free\", "
      "\"this\", \"other\", \"not_running\", \"unknown\"), owner_id, owner_text and owner_name (what a running "
      "owner calls itself: \"QD4107Ev\", \"qd4107ctl\", \"qd4107d\", \"python\").");
  m.def(
      "open",
      [](std::optional<int> board, bool sim, const py::object& ext_clock, bool force, double wait) {
        PyOpenOptions o;
        o.slot = board;
        o.sim = sim;
        o.extClockMHz = ext_clock.is_none() ? StoredOrDefaultExternalClockMHz() : ClockMHz(ext_clock, "external clock");
        o.force = force;
        o.waitSeconds = wait;
        py::gil_scoped_release release;
        return std::make_unique<PyBoard>(o);
      },
      py::arg("board") = py::none(), py::arg("sim") = false, py::arg("ext_clock") = py::none(), py::kw_only(),
      py::arg("force") = false, py::arg("wait") = 5.0,
      "Claims a board (slot `board`, or the first free one) with an identity of its own, as qd4107ctl does; the "
      "program's selection dialog and qd4107ctl list show it as the owner while it is held. Use `with`: the board "
      "is released on leaving the block, also on an exception (or call close()). sim: the simulated boards shared "
      "with the program (-SIMBOARD). ext_clock in Hz (default: the one the program stored, else 250 MHz). force "
      "takes the board in slot `board` from another running instance; wait is how long (seconds) to wait for a "
      "board another qd4107ctl, qd4107d or Python session holds.");
}

}  // namespace

PYBIND11_MODULE(qd4107, m) {
  m.doc() =
      "QD4107 evaluation boards (real or simulated) in-process: the claim, the chip operations and the messages of "
      "qd4107ctl, with Python's numbers and exceptions.";
  m.attr("__version__") = QD_VERSION;
  DefineExceptions(m);
  DefineConversions(m);
  DefineBoardClass(m);
  DefineBoards(m);
}
