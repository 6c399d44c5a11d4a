#include "python/PyBindBoard.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>

#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/RampDirection.h"
#include "chip/WordRules.h"
#include "chip/modEditDialogSubs.h"
#include "chip/modEditOutFreq.h"
#include "python/PyBindTone.h"
#include "python/PyBoard.h"
#include "python/PyErrors.h"
#include "python/PySignature.h"
#include "python/PyValues.h"

namespace py = pybind11;

namespace {

// Runs `f` with the GIL released: board transfers never hold up the other threads of a script.
template <class F>
auto Released(F&& f) {
  py::gil_scoped_release release;
  return f();
}

// A register by name ("FTW", any case) or address (an int, numpy's too), as the chip layer's FindRegister reads it.
std::string RegisterText(const py::handle& reg) {
  if (py::isinstance<py::str>(reg)) return reg.cast<std::string>();
  if (!py::isinstance<py::bool_>(reg) && PyIndex_Check(reg.ptr()))
    return py::str(py::reinterpret_steal<py::object>(PyNumber_Index(reg.ptr())));
  throw BadValueError(ValueFault::NotANumber,
                      "register " + Shown(py::str(py::repr(reg))) + " is not a register name or address");
}

// A register value as the tool's text: an int as hex; a str as the tool takes it ("0x1F", "0b101").
std::string RegisterValueText(const py::handle& value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
    throw BadValueError(ValueFault::NotANumber, "register value " + Shown(py::str(py::repr(value))) +
                                                    " is not a whole number (or hex or binary text)");
  const auto whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (whole < py::int_(0))
    throw BadValueError(ValueFault::OutOfRange, "register value " + Shown(py::str(py::object(whole))) +
                                                    " is out of range: registers hold 0 or more");
  return "0x" + py::str(py::module_::import("builtins").attr("format")(whole, "X")).cast<std::string>();
}

// The ramp window's ten fields by their Python names, in RampField order.
constexpr std::array<const char*, kRampFieldCount> kRampNames = {
    "freq0",           "freq1",           "rising_step",       "falling_step",
    "phase0",          "phase1",          "rising_phase_step", "falling_phase_step",
    "rising_interval", "falling_interval"};

RampField RampFieldNamed(const py::handle& field) {
  const std::string name = py::str(py::isinstance<py::str>(field) ? field : py::repr(field));
  for (size_t i = 0; i < kRampNames.size(); ++i)
    if (name == kRampNames[i]) return static_cast<RampField>(i);
  std::string known;
  for (const char* n : kRampNames) known += std::string(known.empty() ? "" : ", ") + n;
  throw BadValueError(ValueFault::OutOfRange, "no ramp field \"" + Shown(name) + "\": " + known);
}

// The ramp window's direction buttons by their Python names, in RampDirection order.
constexpr std::array<const char*, 4> kDirections = {"stop", "up", "down", "both"};

const char* DirectionName(RampDirection d) { return kDirections[static_cast<size_t>(d)]; }

RampDirection DirectionNamed(const py::handle& direction) {
  const std::string name = py::str(py::isinstance<py::str>(direction) ? direction : py::repr(direction));
  for (const RampDirection d : kRampDirections)
    if (name == DirectionName(d)) return d;
  throw BadValueError(ValueFault::OutOfRange, "no ramp direction \"" + Shown(name) + "\": stop, up, down or both");
}

// The clock fields of register 1 as the Control window sets them, by their Python names.
const std::array<std::pair<const char*, RegField>, 5> kClockFields = {{{"pll_bypass", kFieldPLLBypass},
                                                                       {"pll_n", kFieldPLLN},
                                                                       {"input_divider", kFieldPLLInDiv},
                                                                       {"output_divider", kFieldPLLOutDiv},
                                                                       {"doubler", kFieldPLL2x}}};

uint64_t FieldLargest(const RegField& f) { return (uint64_t{1} << f.width) - 1; }

ToneRequest ToneRequestOf(const py::object& freq_hz, const py::object& phase, const py::object& profile,
                          const py::object& update, const py::object& check_clock) {
  ToneRequest r;
  r.mhz = ReadValue(freq_hz, Quantity::Frequency, "frequency");
  if (!phase.is_none()) r.deg = ReadValue(phase, Quantity::Phase, "phase");
  if (!profile.is_none()) r.profile = static_cast<int>(WholeValue(profile, 0, 7, "profile"));
  r.ioUpdate = FlagValue(update, "update");
  r.checkClock = FlagValue(check_clock, "check_clock");
  return r;
}

std::string Repr(PyBoard& b) {
  const PyBoardName& n = b.Name();
  std::string text = "<qd4107.Board slot " + std::to_string(n.slot) + " (" + n.device + ")" +
                     (n.sim ? ", simulated" : "") + ", instance " + std::to_string(n.identity);
  if (!b.IsOpen()) return text + ", closed>";
  return text + ", ext_clock " + Text15(Released([&] { return b.ExternalClockMHz(); })) + " MHz>";
}

void DefineLifetime(py::class_<PyBoard>& c) {
  c.def_property_readonly("slot", &PyBoard::Slot, py::call_guard<py::gil_scoped_release>(), "The board's slot.")
      .def_property_readonly("device", &PyBoard::Device, py::call_guard<py::gil_scoped_release>(),
                             "The board's device name (\"Ezssp-0\").")
      .def_property_readonly("identity", &PyBoard::Identity, py::call_guard<py::gil_scoped_release>(),
                             "The host ID this module wrote into the board (shown as its owner elsewhere).")
      .def_property_readonly("firmware", &PyBoard::Firmware, "The firmware revision, \"major.minor\".")
      .def_property_readonly(
          "closed", [](PyBoard& b) { return !b.IsOpen(); }, "Whether the board has been released.");
  DefMethod(
      c, "close", [](PyBoard& b) { Released([&] { b.Close(); }); },
      "Releases the board (logged on the \"qd4107\" logger); later calls raise BoardNotFound. Safe to call twice.");
  DefMethod(
      c, "__enter__", [](PyBoard& b) -> PyBoard& { return b; }, "", py::return_value_policy::reference);
  DefMethod(
      c, "__exit__",
      [](PyBoard& b, const py::object&, const py::object&, const py::object&) {
        Released([&] { b.Close(); });
        return false;
      },
      "", py::arg("exc_type"), py::arg("exc"), py::arg("tb"));
  DefMethod(c, "__repr__", &Repr, "");
  DefMethod(
      c, "load_setup",
      [](PyBoard& b, const py::object& path) {
        const std::string p = PathValue(path, "setup file");
        const std::vector<std::string> warnings = Released([&] { return b.LoadSetupFile(p); });
        // What loaded but looks wrong, as the tool prints it and the program's message box lists it.
        for (const std::string& w : warnings) Warn(w);
      },
      "Applies a setup file (.stp) as the program's File > Load does, after checking it whole (BadFile, with the "
      "line, before anything is written). What loads but looks wrong is a UserWarning.",
      py::arg("path"));
  DefMethod(
      c, "save_setup",
      [](PyBoard& b, const py::object& path) {
        const std::string p = PathValue(path, "setup file");
        Released([&] { b.SaveSetupFile(p); });
      },
      "Reads the chip and writes a setup file the program loads.", py::arg("path"));
  DefMethod(
      c, "_fail_nth_transfer",
      [](PyBoard& b, const py::object& n) { b.FailNthTransfer(static_cast<int>(WholeValue(n, 1, 1000, "n"))); },
      "Simulated boards: the n-th transfer from now fails (tests).", py::arg("n") = 1);
}

void DefineRegisters(py::class_<PyBoard>& c) {
  DefMethod(
      c, "read",
      [](PyBoard& b, const py::object& reg) {
        const std::string name = RegisterText(reg);
        const std::string bits = Released([&] { return b.Read(name); });
        return py::module_::import("builtins").attr("int")(bits, 2);
      },
      "The register (name such as \"FTW\", or address) read from the chip, as an int.", py::arg("reg"));
  DefMethod(
      c, "write",
      [](PyBoard& b, const py::object& reg, const py::object& value, const py::object& update) {
        const std::string name = RegisterText(reg), text = RegisterValueText(value);
        const bool pulse = FlagValue(update, "update");
        Released([&] { b.Write(name, text, pulse); });
      },
      "Writes the register (name or address) to the chip: value an int, or text as qd4107ctl write takes it "
      "(\"0x1F\", \"0b101\"). Pulses I/O update unless update=False (the chip then keeps running on the old value "
      "until io_update()).",
      py::arg("reg"), py::arg("value"), py::arg("update") = true);
  DefMethod(
      c, "io_update", [](PyBoard& b) { Released([&] { b.IOUpdate(); }); },
      "An I/O update pulse: the chip takes what was written.");
  DefMethod(
      c, "reset", [](PyBoard& b) { Released([&] { b.Reset(); }); },
      "A reset pulse: the chip's registers to their defaults, the board's lines restored after it.");
}

void DefineTone(py::class_<PyBoard>& c) {
  DefMethod(
      c, "tone",
      [](PyBoard& b, const py::object& freq_hz, const py::object& phase, const py::object& profile,
         const py::object& update, const py::object& check_clock) {
        const ToneRequest request = ToneRequestOf(freq_hz, phase, profile, update, check_clock);
        return ToneOf(Released([&] { return b.Tone(request); }));
      },
      "Sets a tone as the Single Tone window's LOAD does (registers 3, 4, 5, then I/O update), or into profile "
      "register 9+profile: the exact tuning word at the system clock the chip runs on, the exact quotient rounded "
      "to the nearest word, an exact half up. freq_hz in Hz (a float counts at its 15 significant digits, as in "
      "every front end: give a Fraction or Decimal for more; text: MHz, or with a unit), phase in degrees (None "
      "keeps the chip's). ClockError, before anything is written, when the chip cannot run at its clock, unless "
      "check_clock=False.",
      py::arg("freq_hz"), py::arg("phase") = py::none(), py::arg("profile") = py::none(), py::arg("update") = true,
      py::arg("check_clock") = true);
  c.def_property(
      "frequency",
      [](PyBoard& b) {
        const auto [word, sysClk] = Released([&] { return b.ToneWord(); });
        return FractionOf(ExactFrequencyText(word, sysClk, kToneFTWBits), 6);
      },
      [](PyBoard& b, const py::object& hz) {
        const ToneRequest request = ToneRequestOf(hz, py::none(), py::none(), py::bool_(true), py::bool_(true));
        Released([&] { b.Tone(request); });
      },
      "The single tone's output frequency (exact Fraction, Hz) from the chip's tuning word and system clock. "
      "Setting it (any number in Hz, or text) loads it as tone(freq_hz) does, phase kept.");
  c.def_property(
      "phase",
      [](PyBoard& b) {
        const int word = static_cast<int>(Released([&] { return b.Field(kFieldTonePOW); }));
        return FractionOf(ExactPhaseText(word));
      },
      [](PyBoard& b, const py::object& degrees) {
        const QuantityText d = ReadValue(degrees, Quantity::Phase, "phase");
        const int word = PhaseWordOf(d.value, d.shown);
        Released([&] { b.SetPhaseWord(word); });
      },
      "The single tone's phase (exact Fraction, degrees) from the chip. Setting it (degrees, 0 to 359.978) writes "
      "the phase word alone, then I/O update.");
  c.def_property(
      "output", [](PyBoard& b) { return Released([&] { return b.Field(kFieldDACPowerDown); }) == 0; },
      [](PyBoard& b, const py::object& on) {
        const uint64_t powerDown = FlagValue(on, "output") ? 0 : 1;
        Released([&] { b.SetField(kFieldDACPowerDown, powerDown, true); });
      },
      "Whether the DAC is powered up (the DAC power-down bit of register 0 clear). Setting it writes the bit, then "
      "I/O update.");
  c.def_property(
      "profile", [](PyBoard& b) { return Released([&] { return b.ActiveProfile(); }); },
      [](PyBoard& b, const py::object& k) {
        const int profile = static_cast<int>(WholeValue(k, 0, 7, "profile"));
        Released([&] { b.SelectProfile(profile); });
      },
      "The chip's active profile (0..7); setting it switches the chip as the Profile window does. The low two bits "
      "are the ramp direction's pins: see ramp_direction.");
  DefMethod(
      c, "select_profile",
      [](PyBoard& b, const py::object& k) {
        const int profile = static_cast<int>(WholeValue(k, 0, 7, "profile"));
        Released([&] { b.SelectProfile(profile); });
      },
      "Switches the chip's active profile (0..7).", py::arg("profile"));
}

void DefineRamp(py::class_<PyBoard>& c) {
  DefMethod(
      c, "ramp",
      [](PyBoard& b, const py::object& field, const py::object& value) {
        const RampField f = RampFieldNamed(field);
        const auto conv = FieldInfo(f).conv;
        const Quantity q = conv == RampConv::Frequency ? Quantity::Frequency
                           : conv == RampConv::Phase   ? Quantity::Phase
                                                       : Quantity::Interval;
        // The window's entry rule takes its field's text: the value in the window's unit, every digit.
        const std::string text = ReadValue(value, q, kRampNames[static_cast<size_t>(f)]).value.Text();
        const RampEntry e = Released([&] { return b.EnterRamp(f, text); });
        const std::string note = LastCoreMessage();
        if (!note.empty()) Warn(note);
        return py::make_tuple(e.word, e.text);
      },
      "Enters one ramp value as the DRG window does, its clipping included: the limits freq0/freq1 and steps "
      "rising_step/falling_step in Hz, phase0/phase1 and rising_phase_step/falling_phase_step in degrees, "
      "rising_interval/falling_interval in seconds (text: the window's units, or with a unit). A value the window "
      "clips is clipped with its message as a UserWarning. Returns (word, text the window shows). Nothing reaches "
      "the chip until load_ramp().",
      py::arg("field"), py::arg("value"));
  DefMethod(
      c, "load_ramp",
      [](PyBoard& b, const py::object& update) {
        const bool pulse = FlagValue(update, "update");
        Released([&] { b.LoadRamp(pulse); });
      },
      "Loads the ramp registers (0, 6, 7, 8) as the DRG window's LOAD does.", py::arg("update") = true);
  c.def_property(
      "ramp_direction",
      [](PyBoard& b) { return DirectionName(DirectionOfProfile(Released([&] { return b.ActiveProfile(); }))); },
      [](PyBoard& b, const py::object& d) {
        const int profile = ProfileOf(DirectionNamed(d));
        Released([&] { b.SelectProfile(profile); });
      },
      "The ramp direction as the DRG window's buttons set it: \"up\", \"down\", \"both\" or \"stop\". The direction "
      "is the chip's profile pins, so setting it selects profile 0 (stop), 1 (up), 2 (down) or 3 (both), as on the "
      "chip: profile changes with it.");
  DefMethod(
      c, "modulus",
      [](PyBoard& b, const py::object& M, const py::object& N, const py::object& load, const py::object& update) {
        const std::string ms = NumberText(M, "modulus M"), ns = NumberText(N, "modulus N");
        const bool loadNow = FlagValue(load, "load"), pulse = FlagValue(update, "update");
        Released([&] { b.Modulus(ms, ns, loadNow, pulse); });
      },
      "Sets the programmable modulus M/N and loads registers 6 and 7. M and N are whole numbers with "
      "0 < M < N <= 4294967295 (BadValue otherwise, nothing written).",
      py::arg("M"), py::arg("N"), py::arg("load") = true, py::arg("update") = true);
}

void DefineClockAndDac(py::class_<PyBoard>& c) {
  c.def_property(
       "dac_word", [](PyBoard& b) { return Released([&] { return b.DacWord(); }); },
       [](PyBoard& b, const py::object& w) {
         const int word =
             static_cast<int>(WholeValue(w, 0, static_cast<int64_t>(FieldLargest(kFieldDACWord)), "DAC current word"));
         Released([&] { b.SetDacWord(word, true); });
       },
       "The 10-bit DAC full-scale current word of register 2 (read from the chip; set with I/O update).")
      .def_property(
          "ext_clock", [](PyBoard& b) { return ClockHz(Released([&] { return b.ExternalClockMHz(); })); },
          [](PyBoard& b, const py::object& hz) {
            const double mhz = ClockMHz(hz, "external clock");
            Released([&] { b.SetExternalClockMHz(mhz); });
          },
          "The external clock the system clock is computed from (Fraction, Hz); set it with any number in Hz, or "
          "text in MHz or with a unit.")
      .def_property_readonly(
          "sysclk", [](PyBoard& b) { return ClockHz(Released([&] { return b.SysClockMHz(); })); },
          "The system clock (Fraction, Hz) from the chip's clock register and the external clock.")
      .def_property_readonly("pll_locked", &PyBoard::PllLocked, py::call_guard<py::gil_scoped_release>(),
                             "The chip's PLL lock flag.");
  DefMethod(
      c, "clock",
      [](PyBoard& b) {
        py::dict d;
        for (const auto& [name, field] : kClockFields)
          d[name] = Released([&b, field = field] { return b.Field(field); });
        return d;
      },
      "The clock fields of register 1 from the chip: pll_bypass, pll_n (the feedback divider; 0 means 32), "
      "input_divider, output_divider, doubler.");
  DefMethodWithKwargs(
      c, "set_clock", "**fields",
      [](PyBoard& b, const py::object& update, const py::kwargs& fields) {
        std::vector<std::pair<RegField, uint64_t>> set;
        for (const auto& [key, value] : fields) {
          const std::string name = py::str(key);
          const auto it =
              std::find_if(kClockFields.begin(), kClockFields.end(), [&](const auto& f) { return name == f.first; });
          if (it == kClockFields.end())
            throw BadValueError(ValueFault::OutOfRange, "no clock field \"" + Shown(name) +
                                                            "\": pll_bypass, pll_n, input_divider, output_divider, "
                                                            "doubler");
          set.emplace_back(it->second, WholeValue(value, 0, static_cast<int64_t>(FieldLargest(it->second)), it->first));
        }
        const bool pulse = FlagValue(update, "update");
        Released([&] { b.SetFields(set, pulse); });
      },
      "Sets clock fields of register 1 (names as clock() gives them) in one write, then I/O update unless "
      "update=False. The system clock follows.",
      py::kw_only(), py::arg("update") = true);
}

}  // namespace

void DefineBoardClass(py::module_& m) {
  py::class_<PyBoard> c(m, "Board",
                        "A claimed board, from qd4107.open(); a context manager that releases it. One board may be "
                        "used from several threads (one call at a time); calls on different boards run in parallel.");
  DefineLifetime(c);
  DefineRegisters(c);
  DefineTone(c);
  DefineRamp(c);
  DefineClockAndDac(c);
}
