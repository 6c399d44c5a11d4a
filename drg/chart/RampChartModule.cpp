// The chart module's entry point, the only symbol it exports (the rest is built with hidden visibility).
#include <type_traits>

#include "drg/chart/RampChartView.h"

extern "C" __attribute__((visibility("default"))) RampChart* qd4107_create_ramp_chart(QWidget* parent) {
  return CreateRampChartView(parent);
}

static_assert(std::is_same_v<decltype(&qd4107_create_ramp_chart), RampChartFactory>,
              "the program calls the entry point through RampChartFactory");
