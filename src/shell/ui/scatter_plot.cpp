/*
 * Keeps the axes, guides, outline and points in plain members; each setter stores its value and
 * calls update(), and paintEvent redraws everything from those members in one pass. The order is
 * white background, grid and tick labels, titles and frame, then guides, outline and point
 * markers. ToScreen maps data values linearly into the rectangle from PlotArea, with y growing
 * upward. While either axis has max not above min, only the background is painted.
 */
#include "shell/ui/scatter_plot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orv::ui {
namespace {

// Marker radius in pixels; it also widens the clip so a marker on the frame is not cut in half.
constexpr double kMarkerRadius = 4.5;

// Decimals that show a tick spacing exactly (0.1 -> 1, 25 -> 0).
int DecimalsOf(double tick) {
  // Tries 0, 1, 2 … decimals until tick × 10^decimals is whole. Example: 0.25 → 2.5 is not whole,
  // 25 is, so 2. Stops at 6 for spacings that never come out whole, such as 1/3.
  int decimals = 0;
  while (decimals < 6 && std::abs(tick * std::pow(10.0, decimals) - std::round(tick * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  return decimals;
}

// The tick values inside [min, max], anchored at 0; none for a spacing that would draw thousands.
std::vector<double> Ticks(const ScatterPlot::Axis& axis) {
  std::vector<double> ticks;
  // A zero, negative or NaN tick, or an empty range, gives no ticks. So does any range needing
  // more than 200 intervals, e.g. 0..1 with tick 0.001 (1000).
  if (!(axis.tick > 0.0) || !(axis.max > axis.min) || (axis.max - axis.min) / axis.tick > 200) return ticks;
  // k starts at the first multiple of tick at or above min; the small slacks keep ends that are
  // multiples only up to rounding error. Example: min −0.25, max 1, tick 0.5 → ceil(−0.5…) = 0, so
  // ticks 0, 0.5, 1.
  for (double k = std::ceil(axis.min / axis.tick - 1e-9); k * axis.tick <= axis.max + 1e-9 * axis.tick; k += 1.0)
    ticks.push_back(k * axis.tick);
  return ticks;
}

}  // namespace

ScatterPlot::ScatterPlot(const QString& xTitle, const QString& yTitle, QWidget* parent)
    : QWidget(parent), xTitle_(xTitle), yTitle_(yTitle) {
  // paintEvent fills the whole rectangle itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f = font();
  // One point smaller than the inherited font, but never below 6 points.
  f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.0));
  setFont(f);
}

void ScatterPlot::SetXAxis(Axis axis) {
  x_ = axis;
  update();
}

void ScatterPlot::SetYAxis(Axis axis) {
  y_ = axis;
  update();
}

void ScatterPlot::AddGuide(QPointF from, QPointF to) {
  guides_.emplace_back(from, to);
  update();
}

void ScatterPlot::SetOutline(const QList<QPointF>& points) {
  outline_ = points;
  update();
}

void ScatterPlot::AddPoint(QPointF point, const QColor& colour) {
  points_.push_back({point, colour});
  update();
}

void ScatterPlot::ClearPoints() {
  points_.clear();
  update();
}

QRectF ScatterPlot::PlotArea() const {
  const QFontMetrics fm(font());
  // Room on the left for a label as wide as "-100.0" plus the rotated y title; the bottom holds
  // the x labels and the x title.
  const double left = fm.horizontalAdvance("-100.0") + fm.height() + 8;
  const double bottom = 2.0 * fm.height() + 8;
  // At least 10 × 10 pixels, so ToScreen always has a nonzero area, even on a tiny widget.
  return QRectF(left, 8, std::max(10.0, width() - left - 10), std::max(10.0, height() - 8 - bottom));
}

QPointF ScatterPlot::ToScreen(QPointF v, const QRectF& a) const {
  // The fraction is 0 at min and 1 at max; values outside the range land outside the area, where
  // the clip hides them. Example: x axis 0..1, area left 50 width 200, x 0.25 → 100.
  const double fx = (v.x() - x_.min) / (x_.max - x_.min);
  const double fy = (v.y() - y_.min) / (y_.max - y_.min);
  return {a.left() + fx * a.width(), a.bottom() - fy * a.height()};
}

void ScatterPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // The same test also keeps ToScreen from dividing by zero.
  if (!(x_.max > x_.min) || !(y_.max > y_.min)) return;
  const QRectF area = PlotArea();
  const QFontMetrics fm(font());

  // Grid, tick labels and titles.
  p.setPen(QPen(QColor(228, 230, 235), 1.0));
  // Decimals come from the spacing, so every label on an axis has the same number of places.
  const int xDecimals = DecimalsOf(x_.tick), yDecimals = DecimalsOf(y_.tick);
  for (double t : Ticks(x_)) {
    const double sx = ToScreen({t, y_.min}, area).x();
    p.setPen(QPen(QColor(228, 230, 235), 1.0));
    p.drawLine(QPointF(sx, area.top()), QPointF(sx, area.bottom()));
    p.setPen(QColor(60, 64, 72));
    const QString label = QString::number(t, 'f', xDecimals);
    p.drawText(QRectF(sx - 40, area.bottom() + 2, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  for (double t : Ticks(y_)) {
    const double sy = ToScreen({x_.min, t}, area).y();
    p.setPen(QPen(QColor(228, 230, 235), 1.0));
    p.drawLine(QPointF(area.left(), sy), QPointF(area.right(), sy));
    p.setPen(QColor(60, 64, 72));
    const QString label = QString::number(t, 'f', yDecimals);
    p.drawText(QRectF(0, sy - fm.height() / 2.0, area.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               label);
  }
  p.setPen(QColor(40, 44, 52));
  p.drawText(QRectF(area.left(), area.bottom() + fm.height() + 4, area.width(), fm.height()), Qt::AlignHCenter,
             xTitle_);
  p.save();
  // Moves the origin to the left edge at the area's vertical centre and turns it, so the y title
  // runs bottom to top, centred on the area.
  p.translate(fm.height() / 2.0 + 1, area.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-area.height() / 2, -fm.height() / 2.0, area.height(), fm.height()), Qt::AlignCenter, yTitle_);
  p.restore();
  p.setPen(QPen(QColor(160, 165, 175), 1.0));
  p.drawRect(area);

  // The clip is the area widened by the marker radius plus one pixel: edge markers stay whole,
  // while guides and the outline stop just past the frame.
  p.setClipRect(area.adjusted(-kMarkerRadius - 1, -kMarkerRadius - 1, kMarkerRadius + 1, kMarkerRadius + 1));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(160, 165, 175), 1.0, Qt::DashLine));
  for (const auto& [from, to] : guides_) p.drawLine(ToScreen(from, area), ToScreen(to, area));
  // A single point draws nothing, because a path needs at least two.
  if (outline_.size() > 1) {
    QPainterPath path(ToScreen(outline_.front(), area));
    for (qsizetype i = 1; i < outline_.size(); ++i) path.lineTo(ToScreen(outline_[i], area));
    p.setPen(QPen(QColor(140, 146, 158), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.setPen(QPen(QColor(40, 40, 40), 1.0));
  for (const Point& pt : points_) {
    // Points with NaN or infinite coordinates stay in points_ (pointCount counts them) but are not
    // drawn.
    if (!std::isfinite(pt.where.x()) || !std::isfinite(pt.where.y())) continue;
    p.setBrush(pt.colour);
    p.drawEllipse(ToScreen(pt.where, area), kMarkerRadius, kMarkerRadius);
  }
}

}  // namespace orv::ui
