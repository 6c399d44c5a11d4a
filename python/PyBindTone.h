#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

struct ToneResult;

// What a tone call loaded, as qd4107.Tone: the words, the exact frequency and phase, the system clock it was worked
// out at. Immutable: compared, hashed, pickled and copied by value.
struct Tone {
  uint32_t word = 0;
  int phase_word = 0;
  std::optional<int> profile;
  pybind11::object frequency;  // Fraction, Hz
  pybind11::object phase;      // Fraction, degrees
  pybind11::object sysclk;     // Fraction, Hz
};

Tone ToneOf(const ToneResult& r);

// qd4107.Tone, qd4107.plan() and Tone.plan(): the frequency plan of a tone (chip/FreqPlan.h) as plain dicts.
void DefineToneAndPlan(pybind11::module_& m);
