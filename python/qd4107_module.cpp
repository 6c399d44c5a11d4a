// The Python module `qd4107`: Python types and exceptions over PyBoard (the tool's claim and commands, the chip
// layer's functions). Numbers go in in base units (Hz, degrees, seconds) as int, float, Decimal, Fraction or numpy
// scalars, or as text in the tool's units; what the chip makes comes back exact as fractions.Fraction.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "board/ClockRange.h"
#include "chip/ChipOps.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "chip/modRampParams.h"
#include "python/PyBindBoard.h"
#include "python/PyBindTone.h"
#include "python/PyBoard.h"
#include "python/PyErrors.h"
#include "python/PySignature.h"
#include "python/PyValues.h"
#include "regmap/ErrRecord.h"
#include "sim/SimUsbBackend.h"

namespace py = pybind11;

namespace {

// The names the stubs give to the module's values, defined at run time too, so that a script can annotate with them
// (def f(x: qd4107.Number)) and check a dict against them.
constexpr const char* kTypeNames = R"(
import typing as _t
from decimal import Decimal as _Decimal
from fractions import Fraction as _Fraction

Number = int | float | _Decimal | _Fraction | _t.SupportsFloat | str
Register = int | str
# A union of one-value Literals, as type checkers read Literal["a", "b"].
RampField = _t.Union[tuple(_t.Literal[n] for n in (
    "freq0", "freq1", "rising_step", "falling_step", "phase0", "phase1", "rising_phase_step", "falling_phase_step",
    "rising_interval", "falling_interval"))]
RampDirection = _t.Union[tuple(_t.Literal[n] for n in ("up", "down", "both", "stop"))]

class BoardInfo(_t.TypedDict):
    slot: int
    device: str
    simulated: bool
    firmware: str
    owner: _t.Literal["free", "this", "other", "not_running", "unknown"]
    owner_id: int
    owner_text: str
    owner_name: str | None

class ClockFields(_t.TypedDict):
    pll_bypass: int
    pll_n: int
    input_divider: int
    output_divider: int
    doubler: int

class PlanImage(_t.TypedDict):
    line: str
    n: int
    sign: int
    zone: int
    frequency: _Fraction
    level_db: float

class PlanHarmonic(_t.TypedDict):
    order: int
    zone: int
    alias: _Fraction
    distance: _Fraction
    in_band: bool

class FreqPlan(_t.TypedDict):
    word: int
    sysclk: _Fraction
    frequency: _Fraction
    above_nyquist: bool
    images: list[PlanImage]
    harmonics: list[PlanHarmonic]
    closest: int | None
    band: _Fraction
)";

void DefineTypeNames(py::module_& m) {
  py::dict scope;
  scope["__name__"] = m.attr("__name__");
  py::exec(kTypeNames, scope);
  for (const char* name : {"Number", "Register", "RampField", "RampDirection", "BoardInfo", "ClockFields", "PlanImage",
                           "PlanHarmonic", "FreqPlan"})
    m.attr(name) = scope[name];
}

// Each element of a numpy array through `one`, or `value` alone.
template <class F>
py::object Each(const py::object& value, const char* dtype, F one) {
  if (IsArray(value)) return MapArray(value, dtype, [&](const py::handle& v) { return py::object(one(v)); });
  return one(value);
}

constexpr int64_t kLargestWord = (int64_t{1} << kToneFTWBits) - 1;

void DefineConversions(py::module_& m) {
  DefFunction(
      m, "ftw",
      [](const py::object& freq_hz, const py::object& sysclk_hz) {
        const double sysClk = ClockMHz(sysclk_hz, "system clock");
        return Each(freq_hz, "int64", [&](const py::handle& v) {
          const QuantityText f = ReadValue(v, Quantity::Frequency, "frequency");
          return py::int_(FrequencyWordOf(f.value, sysClk, f.shown));
        });
      },
      "The 32-bit tuning word of a frequency at a system clock, as qd4107ctl tone computes it: the exact quotient "
      "rounded to the nearest word, an exact half up. Both in Hz (or text in MHz, or with a unit); freq_hz may be a "
      "numpy array (an array of words back). BadValue when the chip cannot make the frequency.",
      py::arg("freq_hz"), py::arg("sysclk_hz"));
  DefFunction(
      m, "frequency",
      [](const py::object& word, const py::object& sysclk_hz) {
        const double sysClk = ClockMHz(sysclk_hz, "system clock");
        return Each(word, "object", [&](const py::handle& w) {
          const auto ftw = static_cast<uint64_t>(WholeValue(w, 0, kLargestWord, "tuning word"));
          return FractionOf(ExactFrequencyText(ftw, sysClk, kToneFTWBits), 6);
        });
      },
      "The exact frequency (Fraction, Hz) a 32-bit tuning word makes at a system clock; word may be a numpy array.",
      py::arg("word"), py::arg("sysclk_hz"));
  DefFunction(
      m, "pow",
      [](const py::object& degrees) {
        return Each(degrees, "int64", [](const py::handle& v) {
          const QuantityText d = ReadValue(v, Quantity::Phase, "phase");
          return py::int_(PhaseWordOf(d.value, d.shown));
        });
      },
      "The 14-bit phase word of an angle in degrees, wrapped into 0 to 360 (-90 is 270): the exact quotient rounded "
      "to the nearest word, an exact half up, as for frequencies; degrees may be a numpy array. BadValue beyond every "
      "range (1e400).",
      py::arg("degrees"));
  DefFunction(
      m, "phase",
      [](const py::object& word) {
        return Each(word, "object", [](const py::handle& w) {
          return FractionOf(ExactPhaseText(static_cast<int>(WholeValue(w, 0, kPOWMax, "phase word"))));
        });
      },
      "The exact angle (Fraction, degrees) of a 14-bit phase word; word may be a numpy array.", py::arg("word"));
  DefFunction(
      m, "ramp_rate_word",
      [](const py::object& seconds, const py::object& sysclk_hz) {
        const QuantityText us = ReadValue(seconds, Quantity::Interval, "interval");
        const int word = CalculateRAMRRWord(us.value.Text(), ClockMHz(sysclk_hz, "system clock"));
        if (us.value.negative || word < 0 || word > kRampRateMax)
          throw BadValueError(ValueFault::OutOfRange, "interval " + us.shown + " is out of range: 0 to " +
                                                          std::to_string(kRampRateMax) + " clock periods");
        return word;
      },
      "The 16-bit ramp-rate word of a step interval (seconds, or text in µs) at a system clock: clock periods, "
      "rounded half to even. BadValue beyond 65535 periods.",
      py::arg("seconds"), py::arg("sysclk_hz"));
  DefFunction(
      m, "ramp_rate_time",
      [](const py::object& word, const py::object& sysclk_hz) {
        const int w = static_cast<int>(WholeValue(word, 0, kRampRateMax, "ramp-rate word"));
        return CalculateRAMRRTime(w, ClockMHz(sysclk_hz, "system clock")) * 1e-6;
      },
      "The step interval (seconds) of a ramp-rate word at a system clock.", py::arg("word"), py::arg("sysclk_hz"));
  DefFunction(
      m, "modulus_words",
      [](const py::object& M, const py::object& N) {
        const auto [m, n] = ReadModulusPair(NumberText(M, "modulus M"), NumberText(N, "modulus N"));
        const ModulusWords w = ModulusWordsFor(m, n);
        const py::object Int = py::module_::import("builtins").attr("int");
        return py::make_tuple(Int(w.bftw.ToString()), Int(w.modLimit.ToString()), Int(w.modStep.ToString()));
      },
      "The programmable-modulus words of M/N: (base tuning word, limit N, step M*2^32 - N*base).", py::arg("M"),
      py::arg("N"));
}

py::list BoardList(const std::vector<BoardInfo>& boards, bool sim) {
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
}

// What the tool prints about the shared simulated boards, as warnings.
void WarnNotices(const std::vector<std::string>& notices) {
  for (const std::string& n : notices) Warn("simulated boards: " + n);
}

std::optional<double> RefClkMHz(const py::object& refclk) {
  if (refclk.is_none()) return std::nullopt;
  const std::string what = "the simulated reference clock";
  const double mhz = ClockMHz(refclk, what);
  if (const auto problem = ExternalClockProblem(mhz, what)) throw BadValueError(ValueFault::OutOfRange, *problem);
  return mhz;
}

double WaitSeconds(const py::object& wait) {
  const QuantityText s = ReadQuantity(ReaderText(wait, Quantity::Interval, "wait"), Quantity::Interval, 0, "wait");
  const double seconds = s.value.ToDouble();
  if (s.value.negative || !(seconds <= kMaxWaitSeconds))
    throw BadValueError(ValueFault::OutOfRange,
                        "wait " + s.shown + " is out of range: 0 to " + std::to_string(kMaxWaitSeconds) + " seconds");
  return seconds;
}

PyOpenOptions OpenOptions(const py::object& board, const py::object& sim, const py::object& ext_clock,
                          const py::object& force, const py::object& wait, const py::object& boards,
                          const py::object& refclk) {
  PyOpenOptions o;
  if (!board.is_none()) o.slot = static_cast<int>(WholeValue(board, 0, clsEZUSB::kMaxDevices - 1, "board"));
  o.sim = FlagValue(sim, "sim");
  if ((!boards.is_none() || !refclk.is_none()) && !o.sim)
    throw BadValueError(ValueFault::OutOfRange, "boards= and refclk= are for the simulated boards (sim=True)");
  // Enough boards for the slot asked for, unless the script said how many.
  o.simCount = boards.is_none() ? o.slot.value_or(0) + 1
                                : static_cast<int>(WholeValue(boards, 0, SimUsbBackend::kSlots, "boards"));
  o.refClkMHz = RefClkMHz(refclk);
  o.extClockMHz = ext_clock.is_none() ? StoredOrDefaultExternalClockMHz() : ClockMHz(ext_clock, "external clock");
  o.force = FlagValue(force, "force");
  o.waitSeconds = WaitSeconds(wait);
  o.onRelease = [](const std::string& text) { Log("info", text); };
  return o;
}

void DefineBoards(py::module_& m) {
  DefFunction(
      m, "boards",
      [](const py::object& sim) {
        const bool simulated = FlagValue(sim, "sim");
        std::vector<std::string> notices;
        const std::vector<BoardInfo> boards = [&] {
          py::gil_scoped_release release;
          return ListAllBoards(simulated, 1, std::nullopt, &notices);
        }();
        WarnNotices(notices);
        return BoardList(boards, simulated);
      },
      "Every board as qd4107ctl list --json gives it: dicts with slot, device, simulated, firmware, owner (\"free\", "
      "\"this\" for a board this process holds, \"other\", \"not_running\", \"unknown\"), owner_id, owner_text and "
      "owner_name (what a running owner calls itself: \"QD4107Ev\", \"qd4107ctl\", \"qd4107d\", \"python\").",
      py::arg("sim") = false);
  DefFunction(
      m, "sim_boards",
      [](const py::object& n, const py::object& refclk) {
        const int count = static_cast<int>(WholeValue(n, 0, SimUsbBackend::kSlots, "n"));
        const std::optional<double> refClk = RefClkMHz(refclk);
        std::vector<std::string> notices;
        const std::vector<BoardInfo> boards = [&] {
          py::gil_scoped_release release;
          return ListAllBoards(true, count, refClk, &notices);
        }();
        WarnNotices(notices);
        return BoardList(boards, true);
      },
      "Makes sure there are at least n (0 to 9) simulated boards shared with the program and the tool, fitting "
      "each with the reference clock refclk (Hz) when given, as qd4107ctl --sim=n,refclk=MHz; returns them as "
      "boards(sim=True) lists them.",
      py::arg("n"), py::arg("refclk") = py::none());
  DefFunction(
      m, "open",
      [](const py::object& board, const py::object& sim, const py::object& ext_clock, const py::object& force,
         const py::object& wait, const py::object& boards, const py::object& refclk) {
        const PyOpenOptions o = OpenOptions(board, sim, ext_clock, force, wait, boards, refclk);
        std::unique_ptr<PyBoard> b = [&] {
          py::gil_scoped_release release;
          return std::make_unique<PyBoard>(o);
        }();
        const PyBoardName& n = b->Name();
        Log("info", "claimed board " + std::to_string(n.slot) + " (" + n.device + ") as instance " +
                        std::to_string(n.identity));
        WarnNotices(b->Notices());
        return b;
      },
      "Claims a board (slot `board`, or the first free one) with an identity of its own, as qd4107ctl does; the "
      "program's selection dialog and qd4107ctl list show it as the owner while it is held. Use `with`: the board "
      "is released on leaving the block, also on an exception (or call close()). sim: the simulated boards shared "
      "with the program (-SIMBOARD); boards: at least that many of them (default: enough for `board`), refclk: the "
      "reference clock (Hz) fitted on each, as qd4107ctl --sim=n,refclk=MHz; an open that fails leaves them as they "
      "were. ext_clock in Hz (default: the one the program stored, else 250 MHz). force takes the board in slot "
      "`board` from another running instance; wait is how long (seconds) to wait for a board another qd4107ctl, "
      "qd4107d or Python session holds. Claims and releases are logged on the \"qd4107\" logger.",
      py::arg("board") = py::none(), py::arg("sim") = false, py::arg("ext_clock") = py::none(), py::kw_only(),
      py::arg("force") = false, py::arg("wait") = 5.0, py::arg("boards") = py::none(), py::arg("refclk") = py::none());
}

}  // namespace

PYBIND11_MODULE(qd4107, m) {
  // Every function's docstring carries its own text signature (python/PySignature.h).
  py::options options;
  options.disable_function_signatures();
  m.doc() =
      "QD4107 evaluation boards (real or simulated) in-process: the claim, the chip operations and the messages of "
      "qd4107ctl, with Python's numbers and exceptions.";
  m.attr("__version__") = QD_VERSION;
  DefineTypeNames(m);
  DefineExceptions(m);
  DefineConversions(m);
  DefineToneAndPlan(m);
  DefineBoardClass(m);
  DefineBoards(m);
}
