#include "drg/gui/ChartLegend.h"

#include <QLabel>
#include <QStringList>

namespace {

// A line drawn in text, solid, dashed or dotted as the curve is: box-drawing strokes, between which a line never
// breaks (it may after a dash).
QString Swatch(const QPen& pen) {
  switch (pen.style()) {
    case Qt::DashLine:
      return QString::fromUtf8("\u254D\u254D");
    case Qt::DotLine:
      return QString::fromUtf8("\u2509\u2509");
    default:
      return QString::fromUtf8("\u2501\u2501");
  }
}

}  // namespace

QLabel* MakeChartLegend(QWidget* parent) {
  auto* legend = new QLabel(parent);
  legend->setObjectName("lblLegend");
  legend->setTextFormat(Qt::RichText);
  legend->setWordWrap(true);
  legend->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return legend;
}

QString ChartLegendHtml(const RampChartFigure& figure) {
  QStringList entries;
  for (const RampChartCurve& c : figure.curves) {
    if (!c.inLegend || c.name.isEmpty()) continue;
    entries << QString("<span style=\"color:%1\"><b>%2</b></span>&nbsp;%3")
                   .arg(c.pen.color().name(), Swatch(c.pen), c.name.toHtmlEscaped().replace(' ', "&nbsp;"));
  }
  // Two no-break spaces and a plain one between entries: the line may break there and nowhere else.
  return entries.join("&nbsp;&nbsp; ");
}
