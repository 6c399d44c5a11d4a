#pragma once

#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>

class QWidget;

// The chart of the ramp preview, behind an interface of Qt value types only: it is built as a module of its own
// (qd4107rampchart, on Qt Charts and Qt Svg) that the program loads when the preview first opens, so that those
// libraries cost nothing at start-up. The module needs no symbol of the program.

// One line of the figure.
struct RampChartCurve {
  QString name;           // legend text
  QList<QPointF> points;  // (time in µs, value in MHz or degrees), in time order
  QPen pen;
  bool inLegend = true;  // false for a further segment of a kind the legend already names
};

struct RampChartFigure {
  QString title;
  QString xTitle, yTitle;
  // printf formats of the axis labels; empty: fixed-point with as many decimals as the ticks need, never an exponent.
  QString xFormat, yFormat;
  // Axis ranges; the chart widens them to round numbers.
  double xMin = 0, xMax = 1;
  double yMin = 0, yMax = 1;
  QList<RampChartCurve> curves;
  // The window's palette is a dark one: the chart is drawn dark too (background, grid, texts); the curves' pens are
  // the caller's, already readable on it.
  bool dark = false;
  // The legend drawn inside the chart on screen. A window that shows it itself (drg/gui/ChartLegend.h), where a
  // layout can wrap it instead of cutting its names short, sets false. Pictures and SVG files always carry it.
  bool legend = true;
};

class RampChart {
 public:
  // The chart's widget (a child of the parent it was created in, deleted with it; deleting it deletes the chart).
  virtual QWidget* Widget() = 0;
  // Replaces what the chart shows. The widget's minimum size becomes what the figure's title and axis titles need
  // in the chart's fonts, so that a layout never makes it cut them short.
  virtual void Show(const RampChartFigure& figure) = 0;
  // The figure shown, drawn on its own at `size` (logical pixels), whatever the widget's size: an image of `scale`
  // device pixels per logical pixel (texts and lines grow with it), or an SVG file titled `title` (true when the
  // file was written).
  virtual QImage Picture(const QSize& size, qreal scale) = 0;
  virtual bool WriteSvg(const QString& file, const QString& title, const QSize& size) = 0;

 protected:
  ~RampChart() = default;
};

// Creates a chart as a child widget of `parent`. Returns the chart; never null.
using RampChartFactory = RampChart* (*)(QWidget* parent);

// The module's one exported symbol: extern "C" RampChart* qd4107_create_ramp_chart(QWidget* parent).
inline constexpr const char* kRampChartFactorySymbol = "qd4107_create_ramp_chart";
