#pragma once

#include "drg/gui/RampChart.h"

class QWidget;

// The ramp preview's chart on Qt Charts. Returns a new chart, a child widget of `parent`. Built into the chart
// module (drg/chart/RampChartModule.cpp exports it) and, for the tests, straight into their executables.
RampChart* CreateRampChartView(QWidget* parent);
