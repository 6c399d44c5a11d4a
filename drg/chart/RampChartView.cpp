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
    // The axes stay for the chart's life and only take each figure's titles and ranges: an axis removed and deleted
    // while the chart is shown left its old labels drawn under the new ones.
    x_ = AddAxis(Qt::AlignBottom);
    y_ = AddAxis(Qt::AlignLeft);
  }

  QWidget* Widget() override { return this; }

  void Show(const RampChartFigure& figure) override {
    chart()->removeAllSeries();
    // Before the curves go in: a change of theme would recolour the pens they bring.
    const QChart::ChartTheme theme = figure.dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    if (chart()->theme() != theme) chart()->setTheme(theme);
    chart()->setTitle(figure.title);
    x_->setTitleText(figure.xTitle);
    x_->setLabelFormat(figure.xFormat);
    y_->setTitleText(figure.yTitle);
    y_->setLabelFormat(figure.yFormat);
    for (const RampChartCurve& curve : figure.curves) AddCurve(curve);
    // Round numbers for this figure from the same start as a new axis: the last figure's ticks do not carry over.
    for (QValueAxis* axis : {x_, y_}) axis->setTickCount(kDefaultTicks);
    y_->setRange(figure.yMin, figure.yMax);
    y_->applyNiceNumbers();
    x_->setRange(figure.xMin, figure.xMax);
    x_->applyNiceNumbers();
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
  static constexpr int kDefaultTicks = 5;  // a new QValueAxis's

  QValueAxis* AddAxis(Qt::Alignment side) {
    auto* axis = new QValueAxis;
    chart()->addAxis(axis, side);
    return axis;
  }

  void AddCurve(const RampChartCurve& curve) {
    auto* series = new QLineSeries;
    series->append(curve.points);
    series->setPen(curve.pen);
    series->setName(curve.name);
    chart()->addSeries(series);
    series->attachAxis(x_);
    series->attachAxis(y_);
    if (!curve.inLegend)
      for (QLegendMarker* m : chart()->legend()->markers(series)) m->setVisible(false);
  }

  QValueAxis* x_;
  QValueAxis* y_;
};

}  // namespace

RampChart* CreateRampChartView(QWidget* parent) { return new RampChartView(parent); }
