// "Acquisition Analysis": the raw detector counts behind a clicked pixel (white, dark and sample over all bands)
// and along the clicked line at one band, with that line's reflectance. At most one per image window, which owns
// it and tells it about every point readout. The counts come from the core (image/acquisition_analysis).
#pragma once

#include <QWidget>
#include <vector>

#include "image/acquisition_analysis.h"
#include "sif/band_table.h"

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QTabWidget;
class QValueAxis;

namespace orv {
class SpectralImage;
}

namespace orv::ui {

class TImageAnalysisForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Acquisition Analysis";
  static constexpr double kFullScale = 4095.0;

  // Filled from `image`, which must outlive the window (the image window owns both).
  TImageAnalysisForm(QWidget* owner, const SpectralImage& image);

  // The point readout of pixel (s, l): the "Point" tab, then both line tabs at line l.
  void PointUpdate(int s, int l);

  int line() const { return line_; }
  const PointCounts& point() const { return point_; }
  QTabWidget* tabs() const { return tabs_; }
  QComboBox* spatialBand() const { return spatialBand_; }
  QComboBox* reflectanceBand() const { return reflectanceBand_; }
  QCheckBox* pointAutoScale() const { return pointAuto_; }
  QPushButton* pointResetScale() const { return pointReset_; }
  QCheckBox* spatialAutoScale() const { return spatialAuto_; }
  QPushButton* spatialResetScale() const { return spatialReset_; }
  QValueAxis* pointCountsAxis() const { return pointY_; }
  QValueAxis* spatialCountsAxis() const { return spatialY_; }
  // Series by tab: "Point" white, black, sample; "Spatial" white, black, sample; "Spatial Reflectance".
  QLineSeries* series(int tab, int k) const;

 private:
  struct Chart {
    QChart* chart = nullptr;
    QValueAxis* x = nullptr;
    QValueAxis* y = nullptr;
    std::vector<QLineSeries*> series;
  };
  QWidget* BuildTab(Chart& chart, const QString& title, const QString& xTitle, const QString& yTitle,
                    const std::vector<std::pair<QString, QColor>>& series);
  void PlotPoint();
  void PlotSpatial();
  void PlotReflectance();
  static void FitX(Chart& c, double lo, double hi);
  static void FitY(Chart& c, double lo, double hi);

  const SpectralImage& image_;
  std::vector<double> wavelengths_;
  TPixelForReflect bandTable_;
  PointCounts point_;
  int line_ = 0;

  QTabWidget* tabs_ = nullptr;
  Chart pointChart_, spatialChart_, reflectanceChart_;
  QValueAxis* pointY_ = nullptr;
  QValueAxis* spatialY_ = nullptr;
  QCheckBox* pointAuto_ = nullptr;
  QPushButton* pointReset_ = nullptr;
  QCheckBox* spatialAuto_ = nullptr;
  QPushButton* spatialReset_ = nullptr;
  QCheckBox* reflectanceAuto_ = nullptr;
  QPushButton* reflectanceReset_ = nullptr;
  QComboBox* spatialBand_ = nullptr;
  QComboBox* reflectanceBand_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace orv::ui
