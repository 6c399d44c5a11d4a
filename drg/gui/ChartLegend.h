#pragma once

#include <QSize>
#include <QString>

#include "drg/gui/RampChart.h"

class QLabel;
class QWidget;

// What the chart windows (ramp preview, frequency plan) show beside their chart, and the size of the figures they
// export.

// A word-wrapped label for the legend under a chart (objectName "lblLegend"): the chart itself draws none on screen
// (RampChartFigure::legend false), since it could only cut its names short in a narrow window.
QLabel* MakeChartLegend(QWidget* parent);

// The legend of `figure` as rich text for that label: one entry per curve that the legend names (inLegend), a short
// line in the curve's colour and dash and its name, each entry kept on one line. The label wraps between entries.
QString ChartLegendHtml(const RampChartFigure& figure);

// Exported images are figures for reports, of their own size whatever the window's (with the legend inside), drawn
// twice as fine: 2000 x 1240 pixels, so that texts and lines stay sharp when printed.
inline const QSize kChartExportSize(1000, 620);
inline constexpr qreal kChartExportScale = 2;
