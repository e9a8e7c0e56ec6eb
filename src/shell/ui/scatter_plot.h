// A small scatter plot of coloured points, painted directly: the colour charts of the main window. Every sample
// a user reads adds a point, so the cost of adding and drawing one must not grow with the points already there
// (a chart library that keeps one graphics item and one configuration per point does).
#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

namespace orv::ui {

class ScatterPlot : public QWidget {
  Q_OBJECT

 public:
  ScatterPlot(const QString& xTitle, const QString& yTitle, QWidget* parent = nullptr);

  struct Axis {
    double min = 0.0;
    double max = 1.0;
    double tick = 0.1;  // spacing of labels and grid lines
  };
  void SetXAxis(Axis axis);
  void SetYAxis(Axis axis);
  const Axis& xAxis() const { return x_; }
  const Axis& yAxis() const { return y_; }

  // A thin dashed line (for example a* = 0), drawn under the points.
  void AddGuide(QPointF from, QPointF to);
  // A solid polyline under the points (the spectral locus); empty for none.
  void SetOutline(const QList<QPointF>& points);
  const QList<QPointF>& outline() const { return outline_; }

  void AddPoint(QPointF point, const QColor& colour);
  void ClearPoints();
  int pointCount() const { return static_cast<int>(points_.size()); }
  QPointF pointAt(int i) const { return points_.at(static_cast<std::size_t>(i)).where; }
  QColor colourAt(int i) const { return points_.at(static_cast<std::size_t>(i)).colour; }

  QSize sizeHint() const override { return {240, 220}; }
  QSize minimumSizeHint() const override { return {150, 150}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Point {
    QPointF where;
    QColor colour;
  };
  QRectF PlotArea() const;
  QPointF ToScreen(QPointF value, const QRectF& area) const;

  QString xTitle_;
  QString yTitle_;
  Axis x_;
  Axis y_;
  std::vector<std::pair<QPointF, QPointF>> guides_;
  QList<QPointF> outline_;
  std::vector<Point> points_;
};

}  // namespace orv::ui
