// The GUI tests run far from the program's folder, where the chart module is not: they have the chart built in, so
// that every ramp preview they open draws. A test of the module itself sets its own source.
#include "drg/chart/RampChartView.h"
#include "drg/gui/RampChartLoader.h"

namespace {
RampChartLoad BuiltIn() { return {&CreateRampChartView, {}}; }
const bool kBuiltIn = (SetRampChartSource(&BuiltIn), true);
}  // namespace
