#pragma once

#include <QString>
#include <QStringList>

#include "drg/gui/RampChart.h"

// Finds the ramp chart: the module qd4107rampchart, loaded the first time a ramp preview opens and kept loaded.
// It is looked for only relative to the program's own folder, never in the current folder or through the
// environment.

struct RampChartLoad {
  RampChartFactory factory = nullptr;  // null when there is no chart
  QString error;                       // why there is none
};

// Loads the module at `path` (all symbols bound now, none shared with other libraries) and finds its entry point.
// Returns the factory, or no factory and the loader's reason.
RampChartLoad LoadRampChartModule(const QString& path);

// Where the module is looked for, in order, for a program in `programFolder`: beside it (a build tree), then in the
// installation's private library folder (<folder>/../lib/<multiarch>/qd4107 for a program in <prefix>/bin).
QStringList RampChartModulePaths(const QString& programFolder);

// The chart for this program: from the source set by SetRampChartSource, else the first module of
// RampChartModulePaths(application folder) that loads. A module once loaded is not looked for again.
RampChartLoad ProgramRampChart();

// Replaces how ProgramRampChart finds the chart (tests build the chart in; nullptr: the module again). Returns the
// source that was set before.
using RampChartSource = RampChartLoad (*)();
RampChartSource SetRampChartSource(RampChartSource source);
