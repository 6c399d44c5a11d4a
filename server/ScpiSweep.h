#pragma once

#include <optional>
#include <string>

#include "chip/RampPreview.h"

// What the chip's ramp generator and profiles run, as the sweep, list and trigger commands see it: read from the
// register maps the server keeps equal to the chip.
namespace scpi {

class ScpiChip;

// FREQuency:MODE as register 0 has it: LIST when the chip plays its profiles (direct switch mode), SWEep when the
// ramp generator is on, else CW.
enum class RunMode { Fixed, Sweep, List };
RunMode ModeOf(ScpiChip& chip);

// The ramp as the preview works it out from the words (chip/RampPreview.h), at the present system clock and profile.
RampPreview PreviewOf(ScpiChip& chip);
// Why the rising sweep of the ramp does not move (limits not in rising order, a step or an interval of 0), nothing
// when it does.
std::optional<std::string> SweepProblem(ScpiChip& chip);

}  // namespace scpi
