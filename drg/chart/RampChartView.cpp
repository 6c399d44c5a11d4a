#include "drg/chart/RampChartView.h"

#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgGenerator>
#include <QValueAxis>
#include <cmath>
#include <memory>

namespace {

constexpr int kMinWidth = 360;
constexpr int kMinHeight = 260;
constexpr int kPreferredWidth = 520;
constexpr int kPreferredHeight = 360;

// Decimals that the tick labels of `axis` need to tell its ticks apart exactly (at most 6).
int TickDecimals(const QValueAxis& axis) {
  const int ticks = std::max(2, axis.tickCount());
  const double step = (axis.max() - axis.min()) / (ticks - 1);
  for (int d = 0; d < 6; ++d) {
    const double scaled = step * std::pow(10.0, d);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
  }
  return 6;
}

class RampChartView : public QChartView, public RampChart {
 public:
  explicit RampChartView(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->setMargins(QMargins(4, 4, 4, 4));
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(kMinWidth, kMinHeight);
    // The axes stay for the chart's life and only take each figure's titles and ranges: an axis removed and deleted
    // while the chart is shown left its old labels drawn under the new ones.
    x_ = AddAxis(Qt::AlignBottom);
    y_ = AddAxis(Qt::AlignLeft);
  }

  QWidget* Widget() override { return this; }
  // Room for a readable plot when the window opens, whatever the least size its texts need.
  QSize sizeHint() const override { return QSize(kPreferredWidth, kPreferredHeight).expandedTo(minimumSize()); }

  void Show(const RampChartFigure& figure) override {
    figure_ = figure;
    chart()->removeAllSeries();
    // Before the curves go in: a change of theme would recolour the pens they bring.
    const QChart::ChartTheme theme = figure.dark ? QChart::ChartThemeDark : QChart::ChartThemeLight;
    if (chart()->theme() != theme) chart()->setTheme(theme);
    chart()->setTitle(figure.title);
    x_->setTitleText(figure.xTitle);
    y_->setTitleText(figure.yTitle);
    for (const RampChartCurve& curve : figure.curves) AddCurve(curve);
    // Round numbers for this figure from the same start as a new axis: the last figure's ticks do not carry over.
    for (QValueAxis* axis : {x_, y_}) axis->setTickCount(kDefaultTicks);
    y_->setRange(figure.yMin, figure.yMax);
    y_->applyNiceNumbers();
    x_->setRange(figure.xMin, figure.xMax);
    x_->applyNiceNumbers();
    SetLabelFormat(*x_, figure.xFormat);
    SetLabelFormat(*y_, figure.yFormat);
    chart()->legend()->setVisible(figure.legend);
    FitMinimumToTexts(figure);
  }

  QImage Picture(const QSize& size, qreal scale) override {
    auto copy = Copy(size);
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    copy->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    return image;
  }

  bool WriteSvg(const QString& file, const QString& title, const QSize& size) override {
    auto copy = Copy(size);
    QSvgGenerator svg;
    svg.setFileName(file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    copy->render(&painter, QRectF(QPointF(0, 0), size), QRect(QPoint(0, 0), size));
    return painter.end() && QFile::exists(file);
  }

 private:
  static constexpr int kDefaultTicks = 5;  // a new QValueAxis's

  // A chart of its own showing this figure at `size`, laid out and never shown: drawing it leaves this one as the
  // user sees it.
  std::unique_ptr<RampChartView> Copy(const QSize& size) const {
    auto copy = std::make_unique<RampChartView>(nullptr);
    copy->setAttribute(Qt::WA_DontShowOnScreen);
    copy->setPalette(palette());
    copy->setFont(font());
    RampChartFigure figure = figure_;
    figure.legend = true;  // a picture stands on its own
    copy->Show(figure);
    copy->setMinimumSize(0, 0);
    copy->resize(size);
    QResizeEvent resized(size, QSize());
    copy->resizeEvent(&resized);
    copy->chart()->layout()->activate();
    return copy;
  }

  // The least size at which the chart elides none of its texts: as wide as its title (and its legend in one row, when
  // it draws one), as high as the vertical axis title plus what stands above and below the plot. Measured in the
  // fonts the theme has just set (the dark theme's are not the light one's).
  void FitMinimumToTexts(const RampChartFigure& figure) {
    constexpr int kPadding = 24;  // the chart's own spacing around titles and labels, with room to spare
    const QMargins m = chart()->margins();
    const int around = m.left() + m.right() + 2 * frameWidth() + kPadding;
    const QFontMetrics title(chart()->titleFont());
    int width = title.horizontalAdvance(figure.title) + around;
    if (figure.legend) {
      const qreal legend = chart()->legend()->effectiveSizeHint(Qt::PreferredSize).width();
      width = std::max(width, static_cast<int>(std::ceil(legend)) + around);
    }
    const QFontMetrics yTitle(y_->titleFont()), xTitle(x_->titleFont()), xLabels(x_->labelsFont());
    int height = yTitle.horizontalAdvance(figure.yTitle) + title.height() + xTitle.height() + xLabels.height() +
                 m.top() + m.bottom() + 2 * frameWidth() + 2 * kPadding;
    if (figure.legend) height += 2 * QFontMetrics(chart()->legend()->font()).height();
    setMinimumSize(std::max(kMinWidth, width), std::max(kMinHeight, height));
  }

  static void SetLabelFormat(QValueAxis& axis, const QString& format) {
    axis.setLabelFormat(format.isEmpty() ? QString("%.%1f").arg(TickDecimals(axis)) : format);
  }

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
  RampChartFigure figure_;
};

}  // namespace

RampChart* CreateRampChartView(QWidget* parent) { return new RampChartView(parent); }
