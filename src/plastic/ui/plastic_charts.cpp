/*
 * Builds and fills Qt chart views for class-share pies and the confidence histogram. A pie view is
 * made once with one empty QPieSeries; SetPie and PieSlices find that series again through PieOf
 * and rewrite it or read it. A confidence view is made with its two value axes; each SetConfidence
 * call replaces its series and rescales the vertical axis.
 */
#include "plastic/ui/plastic_charts.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

namespace orv::ui {

// The colour comes in blue, green, red order, so its bytes are reversed into QColor's red, green,
// blue arguments.
QColor BgrColour(const std::array<std::uint8_t, 3>& bgr) { return QColor(bgr[2], bgr[1], bgr[0]); }

QChartView* MakePieView(const QString& title, QWidget* parent) {
  auto* chart = new QChart();
  chart->setTitle(title);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->addSeries(new QPieSeries(chart));
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

static QPieSeries* PieOf(QChartView* view) {
  const auto series = view->chart()->series();
  // Returns null for a chart without series or whose first series is not a pie.
  return series.isEmpty() ? nullptr : qobject_cast<QPieSeries*>(series.front());
}

void SetPie(QChartView* view, const std::vector<PieSlice>& slices) {
  QPieSeries* pie = PieOf(view);
  if (!pie) return;
  // Removes the previous slices, so the pie shows only the slices passed in this call.
  pie->clear();
  for (const PieSlice& s : slices) {
    QPieSlice* slice = pie->append(s.label, static_cast<qreal>(s.value));
    slice->setColor(s.colour);
    // A slice with value 0 gets no label.
    slice->setLabelVisible(s.value > 0);
  }
}

std::vector<PieSlice> PieSlices(QChartView* view) {
  std::vector<PieSlice> out;
  if (QPieSeries* pie = PieOf(view))
    for (QPieSlice* s : pie->slices()) out.push_back({s->label(), static_cast<std::int64_t>(s->value()), s->color()});
  return out;
}

QChartView* MakeConfidenceView(QWidget* parent) {
  auto* chart = new QChart();
  chart->setTitle("Confidence Chart");
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->legend()->hide();
  auto* x = new QValueAxis(chart);
  x->setTitleText("Class Probability");
  x->setRange(-1.0 / 49.0, 50.0 / 49.0);
  auto* y = new QValueAxis(chart);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

void SetConfidence(QChartView* view, const std::array<std::int64_t, kConfidenceBins>& bins) {
  QChart* chart = view->chart();
  // Drops the areas of the previous call, so repeated updates never pile up.
  chart->removeAllSeries();
  const std::vector<ConfidencePoint> points = ConfidenceSeries(bins);
  // One area per colour; the two meet at the first green point.
  auto* red = new QLineSeries();
  auto* green = new QLineSeries();
  double top = 1.0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const ConfidencePoint& p = points[i];
    top = std::max(top, p.y);
    if (!p.green || i == 0) red->append(p.x, p.y);
    if (p.green) {
      // When the first green point arrives, red also gets that point, so the red and green areas
      // share a border and leave no gap.
      if (green->count() == 0 && red->count() > 0) red->append(p.x, p.y);
      green->append(p.x, p.y);
    }
  }
  for (auto [line, colour] : {std::pair{red, QColor(Qt::red)}, std::pair{green, QColor(Qt::green)}}) {
    auto* area = new QAreaSeries(line);
    area->setColor(colour);
    area->setBorderColor(colour.darker());
    chart->addSeries(area);
    for (QAbstractAxis* axis : chart->axes()) area->attachAxis(axis);
  }
  // top starts at 1, so the vertical range is at least 0 to 1.05; with a largest bin of 40 it
  // becomes 0 to 42.
  for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) static_cast<QValueAxis*>(axis)->setRange(0.0, top * 1.05);
}

}  // namespace orv::ui
