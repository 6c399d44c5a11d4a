#include "python/PyBindTone.h"

#include <pybind11/stl.h>

#include "chip/FreqPlan.h"
#include "chip/OpError.h"
#include "chip/WordRules.h"
#include "python/PySignature.h"
#include "python/PyValues.h"
#include "session/SessionOps.h"

namespace py = pybind11;

namespace {

py::tuple StateOf(const Tone& t) {
  return py::make_tuple(t.word, t.phase_word, t.profile, t.frequency, t.phase, t.sysclk);
}

Tone ToneFromState(const py::tuple& s) {
  if (s.size() != 6) throw BadValueError(ValueFault::OutOfRange, "a Tone's state has 6 items");
  return {s[0].cast<uint32_t>(), s[1].cast<int>(), s[2].cast<std::optional<int>>(), s[3], s[4], s[5]};
}

// The plan's settings as the tool's plan command takes them, refused with BadValue outside their ranges.
FreqPlanSettings PlanSettings(const py::handle& harmonics, const py::handle& zones, const py::handle& band) {
  FreqPlanSettings s;
  s.harmonics = static_cast<int>(WholeValue(harmonics, kPlanMinHarmonics, kPlanMaxHarmonics, "harmonics"));
  s.zones = static_cast<int>(WholeValue(zones, 1, kPlanMaxZones, "zones"));
  const QuantityText b = ReadValue(band, Quantity::Frequency, "band");
  if (b.value.negative || BeyondEveryRange(b.value))
    throw BadValueError(b.value.negative ? ValueFault::OutOfRange : ValueFault::TooLarge,
                        "band " + b.shown + " is out of range: 0 Hz or more, below the system clock");
  s.bandMHz = b.value.ToDouble();
  return s;
}

// The frequency plan of `word` at `sysClkMHz` as a dict; every position an exact Fraction in Hz.
py::dict PlanDict(uint32_t word, double sysClkMHz, const FreqPlanSettings& settings) {
  const std::optional<FreqPlan> p = MakeFreqPlan(word, sysClkMHz, settings);
  if (!p) throw BadValueError(ValueFault::OutOfRange, "a plan needs a system clock above 0");
  const auto hz = [&](uint64_t steps) { return FractionOf(PlanExactMHz(steps, sysClkMHz), 6); };
  py::list images, harmonics;
  for (const PlanImage& im : p->images) {
    py::dict d;
    d["line"] = PlanLineName(im);
    d["n"] = im.n;
    d["sign"] = im.sign;
    d["zone"] = im.zone;
    d["frequency"] = hz(im.steps);
    d["level_db"] = im.levelDb;
    images.append(d);
  }
  for (const PlanHarmonic& h : p->harmonics) {
    py::dict d;
    d["order"] = h.order;
    d["zone"] = h.zone;
    d["alias"] = hz(h.steps);
    d["distance"] = hz(h.distanceSteps);
    d["in_band"] = h.inBand;
    harmonics.append(d);
  }
  py::dict plan;
  plan["word"] = word;
  plan["sysclk"] = ClockHz(sysClkMHz);
  plan["frequency"] = hz(word);
  plan["above_nyquist"] = p->aboveNyquist;
  plan["images"] = images;
  plan["harmonics"] = harmonics;
  plan["closest"] = p->closest ? py::object(py::int_(p->harmonics[*p->closest].order)) : py::object(py::none());
  plan["band"] = FractionOf(Text15(p->bandMHz), 6);
  return plan;
}

// The tool's defaults: orders 2..15, images up to 3 zones, a band of 1 MHz (here in Hz).
const FreqPlanSettings kPlanDefaults;
const int kPlanDefaultBandHz = static_cast<int>(kPlanDefaults.bandMHz * 1e6);

constexpr const char* kPlanDoc =
    "The frequency plan of the tone as the tool's plan command works it out: \"images\" (the fundamental \"f\", "
    "then n*fs +- f up to zones*fs/2, each with its Nyquist zone and sin(x)/x level in dB), \"harmonics\" (orders "
    "2..harmonics folded into the first zone: alias, distance from the carrier, in_band when closer than half of "
    "band_hz), \"closest\" (the order nearest the carrier), and the tone's \"word\", \"frequency\", \"sysclk\", "
    "\"above_nyquist\". Every frequency an exact Fraction in Hz.";

}  // namespace

Tone ToneOf(const ToneResult& r) {
  return {r.ftw, r.pow, r.profile, FractionOf(r.frequencyExact, 6), FractionOf(r.phaseExact), ClockHz(r.sysClockMHz)};
}

void DefineToneAndPlan(py::module_& m) {
  py::class_<Tone> c(m, "Tone", "What a tone call loaded. Immutable; equal Tones compare and hash alike.");
  c.def_readonly("word", &Tone::word, "The 32-bit tuning word.")
      .def_readonly("phase_word", &Tone::phase_word, "The 14-bit phase word.")
      .def_readonly("profile", &Tone::profile, "The profile written, or None for the single tone.")
      .def_readonly("frequency", &Tone::frequency, "The exact output frequency (Fraction, Hz).")
      .def_readonly("phase", &Tone::phase, "The exact phase (Fraction, degrees).")
      .def_readonly("sysclk", &Tone::sysclk, "The system clock the word was worked out at (Fraction, Hz).")
      .def_property_readonly(
          "frequency_hz", [](const Tone& t) { return t.frequency.cast<double>(); },
          "The output frequency as a float (Hz).")
      .def(py::pickle([](const Tone& t) { return StateOf(t); }, [](const py::tuple& s) { return ToneFromState(s); }));
  DefMethod(
      c, "__eq__",
      [](const Tone& t, const py::object& other) -> py::object {
        if (!py::isinstance<Tone>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
        return py::bool_(StateOf(t).equal(StateOf(other.cast<const Tone&>())));
      },
      "", py::arg("other"));
  DefMethod(
      c, "__hash__", [](const Tone& t) { return py::hash(StateOf(t)); }, "");
  DefMethod(
      c, "__repr__",
      [](const Tone& t) {
        return "Tone(word=" + std::to_string(t.word) + ", frequency=" + py::repr(t.frequency).cast<std::string>() +
               ", phase_word=" + std::to_string(t.phase_word) +
               ", profile=" + py::repr(py::cast(t.profile)).cast<std::string>() + ")";
      },
      "");
  DefMethod(
      c, "plan",
      [](const Tone& t, const py::object& harmonics, const py::object& zones, const py::object& band_hz) {
        return PlanDict(t.word, ClockMHz(t.sysclk, "system clock"), PlanSettings(harmonics, zones, band_hz));
      },
      kPlanDoc, py::kw_only(), py::arg("harmonics") = kPlanDefaults.harmonics, py::arg("zones") = kPlanDefaults.zones,
      py::arg("band_hz") = kPlanDefaultBandHz);
  DefFunction(
      m, "plan",
      [](const py::object& freq_hz, const py::object& sysclk_hz, const py::object& harmonics, const py::object& zones,
         const py::object& band_hz) {
        const double sysClk = ClockMHz(sysclk_hz, "system clock");
        const QuantityText f = ReadValue(freq_hz, Quantity::Frequency, "frequency");
        const FreqPlanSettings s = PlanSettings(harmonics, zones, band_hz);
        return PlanDict(FrequencyWordOf(f.value, sysClk, f.shown), sysClk, s);
      },
      "The frequency plan of a frequency at a system clock (both in Hz, or text in MHz or with a unit), at the "
      "tuning word a tone would load for it; as Tone.plan().",
      py::arg("freq_hz"), py::arg("sysclk_hz"), py::kw_only(), py::arg("harmonics") = kPlanDefaults.harmonics,
      py::arg("zones") = kPlanDefaults.zones, py::arg("band_hz") = kPlanDefaultBandHz);
}
