#include "python/PyBindBoard.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>

#include "chip/NumberText.h"
#include "chip/OpError.h"
#include "chip/RampDirection.h"
#include "python/PyBoard.h"
#include "python/PyValues.h"

namespace py = pybind11;

namespace {

struct Tone {
  uint32_t word = 0;
  int phase_word = 0;
  std::optional<int> profile;
  py::object frequency;  // Fraction, Hz
  py::object phase;      // Fraction, degrees
};

// Runs `f` with the GIL released: board transfers never hold up the other threads of a script.
template <class F>
auto Released(F&& f) {
  py::gil_scoped_release release;
  return f();
}

std::string RegText(const py::handle& reg) {
  if (py::isinstance<py::int_>(reg)) return std::to_string(reg.cast<long long>());
  return reg.cast<std::string>();
}

std::string PathText(const py::handle& path) { return py::str(py::module_::import("os").attr("fsdecode")(path)); }

// The ramp window's ten fields by their Python names, in RampField order.
constexpr std::array<const char*, kRampFieldCount> kRampNames = {
    "freq0",           "freq1",           "rising_step",       "falling_step",
    "phase0",          "phase1",          "rising_phase_step", "falling_phase_step",
    "rising_interval", "falling_interval"};

RampField RampFieldNamed(const std::string& name) {
  for (size_t i = 0; i < kRampNames.size(); ++i)
    if (name == kRampNames[i]) return static_cast<RampField>(i);
  std::string known;
  for (const char* n : kRampNames) known += std::string(known.empty() ? "" : ", ") + n;
  throw BadValueError(ValueFault::OutOfRange, "no ramp field \"" + Shown(name) + "\": " + known);
}

// The ramp window's direction buttons by their Python names, in RampDirection order.
constexpr std::array<const char*, 4> kDirections = {"stop", "up", "down", "both"};

const char* DirectionName(RampDirection d) { return kDirections[static_cast<size_t>(d)]; }

RampDirection DirectionNamed(const std::string& name) {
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

py::object ClockHz(double mhz) { return FractionOf(Text15(mhz), 6); }

void DefineTone(py::module_& m) {
  py::class_<Tone>(m, "Tone", "What a tone call loaded.")
      .def_readonly("word", &Tone::word, "The 32-bit tuning word.")
      .def_readonly("phase_word", &Tone::phase_word, "The 14-bit phase word.")
      .def_readonly("profile", &Tone::profile, "The profile written, or None for the single tone.")
      .def_readonly("frequency", &Tone::frequency, "The exact output frequency (Fraction, Hz).")
      .def_readonly("phase", &Tone::phase, "The exact phase (Fraction, degrees).")
      .def_property_readonly(
          "frequency_hz", [](const Tone& t) { return t.frequency.cast<double>(); },
          "The output frequency as a float (Hz).")
      .def("__repr__", [](const Tone& t) {
        return "Tone(word=" + std::to_string(t.word) + ", frequency=" + py::repr(t.frequency).cast<std::string>() +
               ", phase_word=" + std::to_string(t.phase_word) + ")";
      });
}

void DefineRegisters(py::class_<PyBoard>& c) {
  c.def(
       "read",
       [](PyBoard& b, const py::object& reg) {
         const std::string name = RegText(reg);
         const std::string bits = Released([&] { return b.Read(name); });
         return py::module_::import("builtins").attr("int")(bits, 2);
       },
       py::arg("reg"), "The register (name such as \"FTW\", or address) read from the chip, as an int.")
      .def(
          "write",
          [](PyBoard& b, const py::object& reg, const py::int_& value, bool update) {
            const std::string name = RegText(reg);
            if (value < py::int_(0)) throw BadValueError(ValueFault::OutOfRange, "register values are not negative");
            const std::string hex = py::str(py::module_::import("builtins").attr("format")(value, "X"));
            Released([&] { b.Write(name, hex, update); });
          },
          py::arg("reg"), py::arg("value"), py::arg("update") = true,
          "Writes the register (name or address) to the chip; pulses I/O update unless update=False (the chip then "
          "keeps running on the old value until io_update()).")
      .def("io_update", &PyBoard::IOUpdate, py::call_guard<py::gil_scoped_release>(),
           "An I/O update pulse: the chip takes what was written.")
      .def("reset", &PyBoard::Reset, py::call_guard<py::gil_scoped_release>(),
           "A reset pulse: the chip's registers to their defaults, the board's lines restored after it.");
}

void DefineToneAndProfiles(py::class_<PyBoard>& c) {
  c.def(
       "tone",
       [](PyBoard& b, const py::object& freq_hz, const py::object& phase, std::optional<int> profile, bool update,
          bool check_clock) {
         ToneRequest request;
         request.mhz = ReadValue(freq_hz, Quantity::Frequency, "frequency");
         if (!phase.is_none()) request.deg = ReadValue(phase, Quantity::Phase, "phase");
         request.profile = profile;
         request.ioUpdate = update;
         request.checkClock = check_clock;
         const ToneResult t = Released([&] { return b.Tone(request); });
         return Tone{t.ftw, t.pow, profile, FractionOf(t.frequencyExact, 6), FractionOf(t.phaseExact)};
       },
       py::arg("freq_hz"), py::arg("phase") = py::none(), py::arg("profile") = py::none(), py::arg("update") = true,
       py::arg("check_clock") = true,
       "Sets a tone as the Single Tone window's LOAD does (registers 3, 4, 5, then I/O update), or into profile "
       "register 9+profile: the exact tuning word at the system clock the chip runs on. freq_hz in Hz (text: MHz, "
       "or with a unit), phase in degrees (None keeps the chip's). ClockError, before anything is written, when "
       "the chip cannot run at its clock, unless check_clock=False.")
      .def_property(
          "profile", [](PyBoard& b) { return Released([&] { return b.ActiveProfile(); }); },
          [](PyBoard& b, int k) { Released([&] { b.SelectProfile(k); }); },
          "The chip's active profile (0..7); setting it switches the chip as the Profile window does.")
      .def("select_profile", &PyBoard::SelectProfile, py::arg("profile"), py::call_guard<py::gil_scoped_release>(),
           "Switches the chip's active profile (0..7).");
}

void DefineRamp(py::class_<PyBoard>& c) {
  c.def(
       "ramp",
       [](PyBoard& b, const std::string& field, const py::object& value) {
         const RampField f = RampFieldNamed(field);
         const auto conv = FieldInfo(f).conv;
         const Quantity q = conv == RampConv::Frequency ? Quantity::Frequency
                            : conv == RampConv::Phase   ? Quantity::Phase
                                                        : Quantity::Interval;
         // The window's entry rule takes its field's text: the value in the window's unit, every digit.
         const std::string text = ReadValue(value, q, field).value.Text();
         const RampEntry e = Released([&] { return b.EnterRamp(f, text); });
         const std::string note = LastCoreMessage();
         if (!note.empty() && PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
         return py::make_tuple(e.word, e.text);
       },
       py::arg("field"), py::arg("value"),
       "Enters one ramp value as the DRG window does, its clipping included: the limits freq0/freq1 and steps "
       "rising_step/falling_step in Hz, phase0/phase1 and rising_phase_step/falling_phase_step in degrees, "
       "rising_interval/falling_interval in seconds (text: the window's units, or with a unit). A value the window "
       "clips is clipped with its message as a UserWarning. Returns (word, text the window shows). Nothing reaches "
       "the chip until load_ramp().")
      .def("load_ramp", &PyBoard::LoadRamp, py::arg("update") = true, py::call_guard<py::gil_scoped_release>(),
           "Loads the ramp registers (0, 6, 7, 8) as the DRG window's LOAD does.")
      .def_property(
          "ramp_direction",
          [](PyBoard& b) { return DirectionName(DirectionOfProfile(Released([&] { return b.ActiveProfile(); }))); },
          [](PyBoard& b, const std::string& d) {
            const int profile = ProfileOf(DirectionNamed(d));
            Released([&] { b.SelectProfile(profile); });
          },
          "The ramp direction as the DRG window's buttons set it: \"up\", \"down\", \"both\" or \"stop\".")
      .def(
          "modulus",
          [](PyBoard& b, const py::object& M, const py::object& N, bool load, bool update) {
            const std::string ms = NumberText(M, "modulus M"), ns = NumberText(N, "modulus N");
            Released([&] { b.Modulus(ms, ns, load, update); });
          },
          py::arg("M"), py::arg("N"), py::arg("load") = true, py::arg("update") = true,
          "Sets the programmable modulus M/N and loads registers 6 and 7. M and N are whole numbers with "
          "0 < M < N <= 4294967295 (BadValue otherwise, nothing written).");
}

void DefineClockAndDac(py::class_<PyBoard>& c) {
  c.def_property(
       "dac_word", [](PyBoard& b) { return Released([&] { return b.DacWord(); }); },
       [](PyBoard& b, int w) { Released([&] { b.SetDacWord(w, true); }); },
       "The 10-bit DAC full-scale current word of register 2 (read from the chip; set with I/O update).")
      .def_property(
          "ext_clock", [](PyBoard& b) { return ClockHz(b.ExternalClockMHz()); },
          [](PyBoard& b, const py::object& hz) {
            b.SetExternalClockMHz(ReadValue(hz, Quantity::Frequency, "external clock").value.ToDouble());
          },
          "The external clock the system clock is computed from (Hz).")
      .def_property_readonly(
          "sysclk", [](PyBoard& b) { return ClockHz(Released([&] { return b.SysClockMHz(); })); },
          "The system clock (Hz) from the chip's clock register and the external clock.")
      .def_property_readonly("pll_locked", &PyBoard::PllLocked, py::call_guard<py::gil_scoped_release>(),
                             "The chip's PLL lock flag.")
      .def(
          "clock",
          [](PyBoard& b) {
            py::dict d;
            for (const auto& [name, field] : kClockFields)
              d[name] = Released([&b, field = field] { return b.Field(field); });
            return d;
          },
          "The clock fields of register 1 from the chip: pll_bypass, pll_n (the feedback divider; 0 means 32), "
          "input_divider, output_divider, doubler.")
      .def(
          "set_clock",
          [](PyBoard& b, bool update, const py::kwargs& fields) {
            std::vector<std::pair<RegField, uint64_t>> set;
            for (const auto& [key, value] : fields) {
              const std::string name = py::str(key);
              const auto it = std::find_if(kClockFields.begin(), kClockFields.end(),
                                           [&](const auto& f) { return name == f.first; });
              if (it == kClockFields.end())
                throw BadValueError(ValueFault::OutOfRange, "no clock field \"" + Shown(name) + "\"");
              set.emplace_back(it->second, value.cast<uint64_t>());
            }
            Released([&] { b.SetFields(set, update); });
          },
          py::kw_only(), py::arg("update") = true,
          "Sets clock fields of register 1 (names as clock() gives them) in one write, then I/O update unless "
          "update=False. The system clock follows.");
}

void DefineLifetime(py::class_<PyBoard>& c) {
  c.def_property_readonly("slot", &PyBoard::Slot, py::call_guard<py::gil_scoped_release>(), "The board's slot.")
      .def_property_readonly("device", &PyBoard::Device, py::call_guard<py::gil_scoped_release>())
      .def_property_readonly("identity", &PyBoard::Identity, py::call_guard<py::gil_scoped_release>(),
                             "The host ID this module wrote into the board (shown as its owner elsewhere).")
      .def_property_readonly("firmware", &PyBoard::Firmware, "The firmware revision, \"major.minor\".")
      .def_property_readonly("closed", [](PyBoard& b) { return !b.IsOpen(); })
      .def("close", &PyBoard::Close, py::call_guard<py::gil_scoped_release>(), "Releases the board.")
      .def(
          "__enter__", [](PyBoard& b) -> PyBoard& { return b; }, py::return_value_policy::reference)
      .def("__exit__",
           [](PyBoard& b, const py::object&, const py::object&, const py::object&) {
             Released([&] { b.Close(); });
             return false;
           })
      .def(
          "load_setup",
          [](PyBoard& b, const py::object& path) {
            const std::string p = PathText(path);
            const std::vector<std::string> warnings = Released([&] { return b.LoadSetupFile(p); });
            // What loaded but looks wrong, as the tool prints it and the program's message box lists it.
            for (const std::string& w : warnings)
              if (PyErr_WarnEx(PyExc_UserWarning, w.c_str(), 1) != 0) throw py::error_already_set();
          },
          py::arg("path"), "Applies a setup file (.stp) as the program's File > Load does, after checking it whole.")
      .def(
          "save_setup",
          [](PyBoard& b, const py::object& path) {
            const std::string p = PathText(path);
            Released([&] { b.SaveSetupFile(p); });
          },
          py::arg("path"), "Reads the chip and writes a setup file the program loads.")
      .def("_fail_nth_transfer", &PyBoard::FailNthTransfer, py::arg("n") = 1,
           "Simulated boards: the n-th transfer from now fails (tests).");
}

}  // namespace

void DefineBoardClass(py::module_& m) {
  DefineTone(m);
  py::class_<PyBoard> c(m, "Board", "A claimed board, from qd4107.open(); a context manager that releases it.");
  DefineLifetime(c);
  DefineRegisters(c);
  DefineToneAndProfiles(c);
  DefineRamp(c);
  DefineClockAndDac(c);
}
