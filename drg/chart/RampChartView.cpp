#include "drg/chart/RampChartView.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

namespace {

class RampChartView : public QChartView, public RampChart {
 public:
  explicit RampChartView(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(360, 260);
  }

  QWidget* Widget() override { return this; }

  void Show(const RampChartFigure& figure) override {
    Clear();
    // Before the curves go in: a change of theme would recolour the pens they bring.
    const QChart::ChartTheme theme = figure.dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    if (chart()->theme() != theme) chart()->setTheme(theme);
    chart()->setTitle(figure.title);
    QValueAxis* x = AddAxis(figure.xTitle, figure.xFormat, Qt::AlignBottom);
    QValueAxis* y = AddAxis(figure.yTitle, figure.yFormat, Qt::AlignLeft);
    for (const RampChartCurve& curve : figure.curves) AddCurve(curve, x, y);
    y->setRange(figure.yMin, figure.yMax);
    y->applyNiceNumbers();
    x->setRange(figure.xMin, figure.xMax);
    x->applyNiceNumbers();
  }

  bool WriteSvg(const QString& file, const QString& title) override {
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(size());
    svg.setViewBox(QRect(QPoint(0, 0), size()));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    render(&painter);
    return painter.end() && QFile::exists(file);
  }

 private:
  void Clear() {
    chart()->removeAllSeries();
    for (QAbstractAxis* a : chart()->axes()) {
      chart()->removeAxis(a);  // the chart gives the axis back: it is ours to delete
      delete a;
    }
  }

  QValueAxis* AddAxis(const QString& title, const QString& format, Qt::Alignment side) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(format);
    chart()->addAxis(axis, side);
    return axis;
  }

  void AddCurve(const RampChartCurve& curve, QValueAxis* x, QValueAxis* y) {
    auto* series = new QLineSeries;
    series->append(curve.points);
    series->setPen(curve.pen);
    series->setName(curve.name);
    chart()->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    if (!curve.inLegend)
      for (QLegendMarker* m : chart()->legend()->markers(series)) m->setVisible(false);
  }
};

}  // namespace

RampChart* CreateRampChartView(QWidget* parent) { return new RampChartView(parent); }
