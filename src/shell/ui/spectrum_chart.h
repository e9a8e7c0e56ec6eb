// The spectrum chart of the main window: five reflectance plots against wavelength, the marker with its value
// labels, zoom, "1:1", automatic scaling, pointer readout and the copy to the clipboard.
#pragma once

#include <QChartView>
#include <QWidget>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "shell/plot_rules.h"

class QGroupBox;
class QLabel;
class QRubberBand;
class QLineSeries;
class QToolButton;
class QValueAxis;

namespace orv::ui {

enum class PlotMode { Single, Multiple };

// The chart itself: draws the marker line, reports clicks in the plotting area and the pointer position, and
// zooms with a rubber band while zoom mode is on.
class SpectrumChartView : public QChartView {
  Q_OBJECT

 public:
  explicit SpectrumChartView(QWidget* parent = nullptr);

  QLineSeries* plot(int k) const;  // k = 1 .. 5
  QValueAxis* wavelengthAxis() const { return axisX_; }
  QValueAxis* reflectanceAxis() const { return axisY_; }

  bool zoomMode() const { return zoomMode_; }
  void SetZoomMode(bool on);

  // 0 means no marker.
  double marker() const { return marker_; }
  void SetMarker(double wavelength);

  // The wavelength under a point of the view; nothing outside the plotting area.
  std::optional<double> WavelengthAt(QPoint viewPos) const;
  // The view point of a chart value (for tests and overlays).
  QPoint ViewPositionOf(double wavelength, double reflectance) const;

 signals:
  void plotAreaClicked(double wavelength);
  void pointerOverPlot(double wavelength);
  void pointerLeftPlot();
  void zoomFinished();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& rect) override;

 private:
  std::array<QLineSeries*, kPlotCount> plots_{};
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  bool zoomMode_ = false;
  bool rubberBandDrag_ = false;
  QPoint pressPos_;
  QRubberBand* band_ = nullptr;
  double marker_ = 0.0;
};

// The chart with its buttons and the marker box.
class SpectrumPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kWavelengthTitle = "Wavelength [nm]        ";
  static constexpr const char* kReflectanceTitle = "Reflectance";
  static constexpr const char* kMarkerCaption = "Marker";

  explicit SpectrumPanel(QWidget* parent = nullptr);

  SpectrumChartView* chartView() const { return view_; }

  int currentPlot() const { return currentPlot_; }
  void SetCurrentPlot(int k);
  PlotMode plotMode() const;
  void SetPlotMode(PlotMode mode);
  // In Multiple mode the next spectrum goes to the next plot, 5 wrapping to 1. Returns the current plot.
  int AdvancePlotSlot();

  // Replaces the current plot with the spectrum.
  void PlotSpectrum(std::span<const double> wavelengths, std::span<const double> values);
  std::vector<double> plotWavelengths(int k) const;
  std::vector<double> plotValues(int k) const;

  // Fits the wavelength axis to the plots (whole hundreds of nm); true when the range changed.
  bool FitWavelengthAxis();
  AxisRange wavelengthRange() const;
  AxisRange reflectanceRange() const;

  // The reflectance range of "1:1" (the settings' plot range).
  void SetPlotRange(double min, double max);

  bool autoScale() const;
  QString markerValueText(int k) const;
  QString markerCaption() const;

  // Buttons and commands.
  QToolButton* savePlotButton() const { return savePlot_; }
  void ClearPlots();
  void ResetZoom();
  void ClearMarker();
  void CopyToClipboard();

 signals:
  void plotsCleared();

 private:
  void PlaceMarker(double wavelength);
  void UpdateMarkerLabels();
  void RescaleReflectance();
  void OnZoomFinished();

  SpectrumChartView* view_ = nullptr;
  QToolButton* savePlot_ = nullptr;
  QToolButton* clearPlots_ = nullptr;
  QToolButton* autoScale_ = nullptr;
  QToolButton* single_ = nullptr;
  QToolButton* multiple_ = nullptr;
  QToolButton* zoom_ = nullptr;
  QToolButton* clearMarker_ = nullptr;
  QToolButton* reset_ = nullptr;
  QToolButton* copy_ = nullptr;
  QGroupBox* markerBox_ = nullptr;
  std::array<QLabel*, kPlotCount> valueLabels_{};
  int currentPlot_ = 1;
  double plotMin_ = 0.0;
  double plotMax_ = 1.2;
};

// Label spacing of an axis: `interval` apart from 0, or chosen automatically when `interval` is 0.
void SetAxisLabelSpacing(QValueAxis* axis, double interval);

}  // namespace orv::ui
