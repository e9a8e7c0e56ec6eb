// "L*a*b* Graph": the pixels of one region as a cloud of points in their own display colours, turned with two
// scroll bars, and the table of the region's statistics. The projection and the table are the core's
// (image/lab_graph); this window paints what they give.
#pragma once

#include <QWidget>
#include <vector>

#include "image/lab_graph.h"

class QScrollBar;
class QTableWidget;
class QToolButton;

namespace orv {
struct SettingsRecord;
class SpectralImage;
}  // namespace orv

namespace orv::ui {

// The paint area: points and axes as LabView places them.
class LabProjectionView : public QWidget {
  Q_OBJECT

 public:
  explicit LabProjectionView(QWidget* parent);
  void SetPoints(std::vector<RoiPoint> points);
  void SetAngles(int azimuth, int elevation);
  LabView view() const;
  const std::vector<RoiPoint>& points() const { return points_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<RoiPoint> points_;
  int azimuth_ = 0;
  int elevation_ = 90;
};

class TGraph3DForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kShowHideGridText = "Show/Hide Grid";
  // Scroll bars and the button take this much of the client area.
  static constexpr int kBarSize = 18;

  // A new graph window owned by `owner` (the image window of the region), titled `title`, with the points of
  // the region in evaluation order and its mean spectrum. It frees itself when closed.
  TGraph3DForm(QWidget* owner, const QString& title, std::vector<RoiPoint> points, std::vector<float> meanSpectrum);

  void UpdateTable(const LabGraphTable& table);

  LabProjectionView* paintArea() const { return view_; }
  QScrollBar* azimuthBar() const { return azimuth_; }
  QScrollBar* elevationBar() const { return elevation_; }
  QTableWidget* table() const { return table_; }
  QToolButton* gridButton() const { return gridButton_; }
  const std::vector<float>& meanSpectrum() const { return mean_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AnglesChanged();

  LabProjectionView* view_ = nullptr;
  QScrollBar* azimuth_ = nullptr;
  QScrollBar* elevation_ = nullptr;
  QTableWidget* table_ = nullptr;
  QToolButton* gridButton_ = nullptr;
  std::vector<float> mean_;
};

// What a region evaluation calls once its statistics are in: with "Show color values" and "Show 3D L*a*b*" both on
// and at least one pixel counted, a new graph window titled for grid row `counter` on `imageName`, owned by
// `owner`, with the table of the region filled in, shown. nullptr otherwise.
TGraph3DForm* OpenLabGraph(QWidget* owner, const SettingsRecord& settings, const QString& imageName,
                           const SpectralImage& image, const Roi& roi, const RoiStatistics& st, int counter);

}  // namespace orv::ui
