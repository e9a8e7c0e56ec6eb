/*
 * Builds the spectrum view. SpectrumChartView owns a QChart with a wavelength axis, a reflectance
 * axis and kPlotCount line series. It turns mouse input into rubber-band zooms, marker clicks and
 * pointer tracking, and paints the red marker line over the chart. SpectrumPanel wraps the view
 * with a tool bar and a box of per-plot values at the marker, and connects the view's signals to
 * its own slots. Public plot numbers are 1-based: currentPlot_ picks the series PlotSpectrum
 * replaces, and AdvancePlotSlot cycles it in Multiple mode. A marker at 0.0 means no marker, both
 * when drawing and in the value labels.
 */
#include "shell/ui/spectrum_chart.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/rounding.h"
#include "shell/ui/app_icons.h"

namespace orv::ui {
namespace {

// The five plots, told apart at a glance; the marker is red and so is none of them.
const QColor kPlotColours[kPlotCount] = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(44, 160, 44),
                                         QColor(148, 103, 189), QColor(140, 86, 75)};
const QColor kMarkerColour(220, 0, 0);

// Smallest rubber band that counts as a zoom rather than a click.
constexpr int kMinZoomPixels = 4;

// Gives the decimals needed to show multiples of the interval: minus the exponent of its leading
// digit, clamped to 0..6. Example: 0.05 → log10 −1.3 → floor −2 → 2 decimals; 50 → 1 → 0. The 1e-9
// absorbs rounding just below an exact power of ten, and a non-positive or NaN interval gets 2.
int DecimalsFor(double interval) {
  if (!(interval > 0.0)) return 2;
  const int k = static_cast<int>(std::floor(std::log10(interval) + 1e-9));
  return std::clamp(-k, 0, 6);
}

QToolButton* MakeButton(QWidget* parent, const QString& text, const QString& objectName, const QString& glyph,
                        bool checkable) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(objectName);
  b->setCheckable(checkable);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setAutoRaise(true);
  // With an empty glyph the button shows text only.
  if (!glyph.isEmpty()) b->setIcon(ButtonGlyph(glyph));
  b->setIconSize(QSize(20, 20));
  return b;
}

}  // namespace

void SetAxisLabelSpacing(QValueAxis* axis, double interval) {
  // A non-positive interval (callers pass 0.0) asks AutomaticTickInterval for a spacing from the
  // axis's current range, so any setRange must come before this call. The anchor at 0 puts ticks
  // on exact multiples, and the printf-style format gets its decimals from DecimalsFor, e.g. 0.2 →
  // "%.1f".
  if (!(interval > 0.0)) interval = AutomaticTickInterval({axis->min(), axis->max()});
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0.0);
  axis->setTickInterval(interval);
  axis->setLabelFormat(QString("%.%1f").arg(DecimalsFor(interval)));
}

// ---------------------------------------------------------------------------------------------------------
// SpectrumChartView

SpectrumChartView::SpectrumChartView(QWidget* parent) : QChartView(parent) {
  // Ownership of the chart passes to the view at setChart below.
  auto* chart = new QChart();
  chart->setObjectName("spectrumChart");
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundRoundness(0);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setMargins(QMargins(6, 6, 12, 6));
  chart->legend()->setAlignment(Qt::AlignBottom);

  axisX_ = new QValueAxis(chart);
  axisX_->setObjectName("wavelengthAxis");
  axisX_->setTitleText(SpectrumPanel::kWavelengthTitle);
  axisX_->setRange(kDefaultWavelengthMin, kDefaultWavelengthMax);
  axisY_ = new QValueAxis(chart);
  axisY_->setObjectName("reflectanceAxis");
  axisY_->setTitleText(SpectrumPanel::kReflectanceTitle);
  axisY_->setRange(0.0, 1.2);
  for (QValueAxis* a : {axisX_, axisY_}) {
    a->setGridLineColor(QColor(225, 228, 233));
    a->setLinePenColor(QColor(120, 125, 135));
  }
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  SetAxisLabelSpacing(axisX_, 50.0);
  SetAxisLabelSpacing(axisY_, kUnzoomedReflectanceTick);

  // Series k+1 is stored at index k and attached to both axes. That is why plots_[0] can serve as
  // the reference series for every mapping between values and positions in this file.
  for (int k = 0; k < kPlotCount; ++k) {
    auto* s = new QLineSeries(chart);
    s->setName(QString("Plot %1").arg(k + 1));
    s->setObjectName(QString("plot%1").arg(k + 1));
    s->setPen(QPen(kPlotColours[k], 2.0));
    chart->addSeries(s);
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
    plots_[static_cast<std::size_t>(k)] = s;
  }
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  // Qt's own rubber band is off; the mouse handlers below draw their own and set the axes
  // themselves.
  setRubberBand(QChartView::NoRubberBand);
  setMinimumSize(300, 220);
}

QLineSeries* SpectrumChartView::plot(int k) const {
  // Outside 1..kPlotCount this returns nullptr; panel callers either check for it or loop only
  // over valid numbers.
  if (k < 1 || k > kPlotCount) return nullptr;
  return plots_[static_cast<std::size_t>(k - 1)];
}

void SpectrumChartView::SetZoomMode(bool on) {
  zoomMode_ = on;
  setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

void SpectrumChartView::SetMarker(double wavelength) {
  marker_ = wavelength;
  viewport()->update();
}

std::optional<double> SpectrumChartView::WavelengthAt(QPoint viewPos) const {
  // View position → scene → chart coordinates. Anything outside the plot area (axes, legend,
  // margins) gives nullopt.
  const QPointF chartPos = chart()->mapFromScene(mapToScene(viewPos));
  if (!chart()->plotArea().contains(chartPos)) return std::nullopt;
  return chart()->mapToValue(chartPos, plots_[0]).x();
}

QPoint SpectrumChartView::ViewPositionOf(double wavelength, double reflectance) const {
  const QPointF chartPos = chart()->mapToPosition(QPointF(wavelength, reflectance), plots_[0]);
  return mapFromScene(chart()->mapToScene(chartPos));
}

void SpectrumChartView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const auto wavelength = WavelengthAt(event->position().toPoint());
    // In zoom mode, a press inside the plot area starts a band; the band is created once, on first
    // use, and reused after that. Outside zoom mode the press places the marker. Presses outside
    // the plot area do nothing in either mode.
    if (zoomMode_) {
      if (wavelength) {
        rubberBandDrag_ = true;
        pressPos_ = event->position().toPoint();
        if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
        band_->setGeometry(QRect(pressPos_, QSize()));
        band_->show();
      }
    } else if (wavelength) {
      emit plotAreaClicked(*wavelength);
    }
    event->accept();
    return;
  }
  event->accept();  // no zoom-out on other buttons
}

void SpectrumChartView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The band follows the pointer even past the plot area; the release clamps it.
  if (rubberBandDrag_ && band_ != nullptr) band_->setGeometry(QRect(pressPos_, pos).normalized());
  // Hover is reported on every move, during a drag too, and a move off the plot area reports
  // leaving.
  if (const auto wavelength = WavelengthAt(pos))
    emit pointerOverPlot(*wavelength);
  else
    emit pointerLeftPlot();
  event->accept();
}

void SpectrumChartView::mouseReleaseEvent(QMouseEvent* event) {
  // A release of another button, or one with no drag started, is only accepted.
  if (event->button() != Qt::LeftButton || !rubberBandDrag_) {
    event->accept();
    return;
  }
  rubberBandDrag_ = false;
  const QRect rect = QRect(pressPos_, event->position().toPoint()).normalized();
  if (band_ != nullptr) band_->hide();
  // A band narrower or shorter than kMinZoomPixels counts as a click: it is hidden and the axes
  // stay as they were.
  if (rect.width() >= kMinZoomPixels && rect.height() >= kMinZoomPixels) {
    // The band may reach past the plotting area; the zoom covers only what lies inside it.
    const QRectF area = chart()->plotArea();
    auto toValue = [this, &area](QPoint p) {
      QPointF c = chart()->mapFromScene(mapToScene(p));
      c.setX(std::clamp(c.x(), area.left(), area.right()));
      c.setY(std::clamp(c.y(), area.top(), area.bottom()));
      return chart()->mapToValue(c, plots_[0]);
    };
    // Screen y grows downward while reflectance grows upward, so the top-left corner gives the
    // larger reflectance; min/max sorts both axes.
    const QPointF a = toValue(rect.topLeft());
    const QPointF b = toValue(rect.bottomRight());
    axisX_->setRange(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
    axisY_->setRange(std::min(a.y(), b.y()), std::max(a.y(), b.y()));
    emit zoomFinished();
  }
  event->accept();
}

void SpectrumChartView::leaveEvent(QEvent* event) {
  emit pointerLeftPlot();
  QChartView::leaveEvent(event);
}

void SpectrumChartView::drawForeground(QPainter* painter, const QRectF& rect) {
  QChartView::drawForeground(painter, rect);
  // 0.0 is the no-marker value set by ClearMarker.
  if (marker_ == 0.0) return;
  const QRectF area = chart()->mapRectToScene(chart()->plotArea());
  // Only the x of the mapped point is used. When the marker wavelength lies outside the current
  // wavelength range, e.g. after a zoom, no line is drawn.
  const QPointF at = chart()->mapToScene(chart()->mapToPosition(QPointF(marker_, axisY_->min()), plots_[0]));
  if (at.x() < area.left() || at.x() > area.right()) return;
  painter->save();
  painter->setPen(QPen(kMarkerColour, 1.5));
  painter->drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
  painter->restore();
}

// ---------------------------------------------------------------------------------------------------------
// SpectrumPanel

SpectrumPanel::SpectrumPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("spectrumPanel");
  view_ = new SpectrumChartView(this);
  view_->setObjectName("spectrumChartView");

  savePlot_ = MakeButton(this, "Save Plot", "savePlotButton", "SAVE", false);
  clearPlots_ = MakeButton(this, "Clear Plots", "clearPlotsButton", "DELETE", false);
  autoScale_ = MakeButton(this, "Auto Scale", "autoScaleButton", "AUTOSCALE2", true);
  single_ = MakeButton(this, "Single", "singleButton", "SINGLE", true);
  multiple_ = MakeButton(this, "Multiple", "multipleButton", "MULTIPLE", true);
  zoom_ = MakeButton(this, "Zoom", "zoomButton", "ZOOM", true);
  clearMarker_ = MakeButton(this, "Clear Marker", "clearMarkerButton", "GOMMA", false);
  reset_ = MakeButton(this, "1:1", "resetZoomButton", "RESET", false);
  copy_ = MakeButton(this, "Copy to clipboard", "copyToClipboardButton", "COPY", false);
  // Single starts checked, and the exclusive group keeps exactly one of Single and Multiple
  // checked; plotMode relies on this.
  single_->setChecked(true);
  auto* modeGroup = new QButtonGroup(this);
  modeGroup->setExclusive(true);
  modeGroup->addButton(single_);
  modeGroup->addButton(multiple_);

  // A tool bar, so that on a narrow screen the buttons that do not fit move into its extension menu.
  auto* buttons = new QToolBar(this);
  buttons->setObjectName("spectrumToolBar");
  buttons->setIconSize(QSize(20, 20));
  buttons->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (QToolButton* b : {savePlot_, copy_, clearPlots_}) buttons->addWidget(b);
  buttons->addSeparator();
  for (QToolButton* b : {single_, multiple_}) buttons->addWidget(b);
  buttons->addSeparator();
  for (QToolButton* b : {autoScale_, zoom_, reset_, clearMarker_}) buttons->addWidget(b);

  markerBox_ = new QGroupBox(kMarkerCaption, this);
  markerBox_->setObjectName("markerBox");
  auto* markerLayout = new QGridLayout(markerBox_);
  markerLayout->setContentsMargins(8, 6, 8, 6);
  markerLayout->setVerticalSpacing(4);
  // One row per plot: a swatch in the plot's colour, its name, and a selectable value label kept
  // in valueLabels_ at index k−1.
  for (int k = 0; k < kPlotCount; ++k) {
    auto* swatch = new QLabel(markerBox_);
    swatch->setFixedSize(14, 4);
    swatch->setStyleSheet(QString("background: %1;").arg(kPlotColours[k].name()));
    auto* name = new QLabel(QString("Plot %1").arg(k + 1), markerBox_);
    auto* value = new QLabel(kNoMarkerValue, markerBox_);
    value->setObjectName(QString("markerValue%1").arg(k + 1));
    value->setMinimumWidth(70);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markerLayout->addWidget(swatch, k, 0);
    markerLayout->addWidget(name, k, 1);
    markerLayout->addWidget(value, k, 2);
    valueLabels_[static_cast<std::size_t>(k)] = value;
  }
  // The stretch row below the last plot pushes the rows to the top of the box.
  markerLayout->setRowStretch(kPlotCount, 1);
  markerBox_->setMinimumWidth(150);

  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(view_, 1);
  body->addWidget(markerBox_, 0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(buttons);
  layout->addLayout(body, 1);

  connect(clearPlots_, &QToolButton::clicked, this, &SpectrumPanel::ClearPlots);
  connect(reset_, &QToolButton::clicked, this, &SpectrumPanel::ResetZoom);
  connect(clearMarker_, &QToolButton::clicked, this, &SpectrumPanel::ClearMarker);
  connect(copy_, &QToolButton::clicked, this, &SpectrumPanel::CopyToClipboard);
  // Checking Auto Scale rescales at once; unchecking it leaves the range as it is, because
  // RescaleReflectance returns early.
  connect(autoScale_, &QToolButton::toggled, this, [this](bool) { RescaleReflectance(); });
  // The Zoom button's checked state is the view's zoom mode. OnZoomFinished unchecks the button,
  // and this connection then switches the mode off.
  connect(zoom_, &QToolButton::toggled, view_, &SpectrumChartView::SetZoomMode);
  connect(view_, &SpectrumChartView::zoomFinished, this, &SpectrumPanel::OnZoomFinished);
  connect(view_, &SpectrumChartView::plotAreaClicked, this, &SpectrumPanel::PlaceMarker);
  // The axis title shows the pointer's wavelength rounded half to even to a whole nanometre, e.g.
  // 512.5 → 512. Leaving the plot restores the plain title.
  connect(view_, &SpectrumChartView::pointerOverPlot, this, [this](double wavelength) {
    view_->wavelengthAxis()->setTitleText(
        QString("Wavelength [nm] (%1)").arg(static_cast<qlonglong>(RoundHalfEven(wavelength))));
  });
  connect(view_, &SpectrumChartView::pointerLeftPlot, this,
          [this] { view_->wavelengthAxis()->setTitleText(kWavelengthTitle); });
}

// Out-of-range numbers are clamped, e.g. 0 → 1.
void SpectrumPanel::SetCurrentPlot(int k) { currentPlot_ = std::clamp(k, 1, kPlotCount); }

PlotMode SpectrumPanel::plotMode() const { return multiple_->isChecked() ? PlotMode::Multiple : PlotMode::Single; }

void SpectrumPanel::SetPlotMode(PlotMode mode) { (mode == PlotMode::Multiple ? multiple_ : single_)->setChecked(true); }

int SpectrumPanel::AdvancePlotSlot() {
  // In Multiple mode this steps 2 → 3 and kPlotCount → 1; in Single mode the slot stays put. The
  // returned slot is the one PlotSpectrum fills next.
  if (plotMode() == PlotMode::Multiple) currentPlot_ = currentPlot_ % kPlotCount + 1;
  return currentPlot_;
}

void SpectrumPanel::PlotSpectrum(std::span<const double> wavelengths, std::span<const double> values) {
  // Extra entries in the longer span are ignored.
  const std::size_t n = std::min(wavelengths.size(), values.size());
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(n));
  for (std::size_t i = 0; i < n; ++i) points.append(QPointF(wavelengths[i], values[i]));
  // Replaces every point of the current series, then rescales (only when Auto Scale is on) and
  // refreshes the marker values.
  view_->plot(currentPlot_)->replace(points);
  RescaleReflectance();
  UpdateMarkerLabels();
}

std::vector<double> SpectrumPanel::plotWavelengths(int k) const {
  std::vector<double> xs;
  if (QLineSeries* s = view_->plot(k)) {
    for (const QPointF& p : s->points()) xs.push_back(p.x());
  }
  return xs;
}

std::vector<double> SpectrumPanel::plotValues(int k) const {
  std::vector<double> ys;
  if (QLineSeries* s = view_->plot(k)) {
    for (const QPointF& p : s->points()) ys.push_back(p.y());
  }
  return ys;
}

bool SpectrumPanel::FitWavelengthAxis() {
  std::vector<PlotExtent> extents;
  for (int k = 1; k <= kPlotCount; ++k) {
    const QLineSeries* s = view_->plot(k);
    // Each non-empty series contributes the x of its first and last point.
    if (s->count() > 0) extents.push_back({s->at(0).x(), s->at(s->count() - 1).x()});
  }
  const auto fitted = FittedWavelengthRange(extents);
  // Returns false and leaves the axis untouched when no range is fitted or the fitted one equals
  // the current one. After a change, label spacing is chosen automatically.
  if (!fitted || *fitted == wavelengthRange()) return false;
  view_->wavelengthAxis()->setRange(fitted->min, fitted->max);
  SetAxisLabelSpacing(view_->wavelengthAxis(), 0.0);
  return true;
}

AxisRange SpectrumPanel::wavelengthRange() const {
  return {view_->wavelengthAxis()->min(), view_->wavelengthAxis()->max()};
}

AxisRange SpectrumPanel::reflectanceRange() const {
  return {view_->reflectanceAxis()->min(), view_->reflectanceAxis()->max()};
}

void SpectrumPanel::SetPlotRange(double min, double max) {
  // This only stores the range ResetZoom applies. Example: (2, 2) becomes 2..3, and (5, 1) becomes
  // 1..5.
  plotMin_ = std::min(min, max);
  plotMax_ = std::max(min, max);
  if (plotMax_ == plotMin_) plotMax_ = plotMin_ + 1.0;  // an empty range would collapse the axis
}

bool SpectrumPanel::autoScale() const { return autoScale_->isChecked(); }

QString SpectrumPanel::markerValueText(int k) const {
  if (k < 1 || k > kPlotCount) return {};
  return valueLabels_[static_cast<std::size_t>(k - 1)]->text();
}

QString SpectrumPanel::markerCaption() const { return markerBox_->title(); }

// Empties every series, blanks the values, returns the slot to 1, and puts the wavelength axis
// back to its default with 50 nm labels. The reflectance axis and the marker line itself stay as
// they are.
void SpectrumPanel::ClearPlots() {
  for (int k = 1; k <= kPlotCount; ++k) view_->plot(k)->clear();
  for (QLabel* l : valueLabels_) l->setText(kNoMarkerValue);
  currentPlot_ = 1;
  view_->wavelengthAxis()->setRange(kDefaultWavelengthMin, kDefaultWavelengthMax);
  SetAxisLabelSpacing(view_->wavelengthAxis(), 50.0);
  emit plotsCleared();
}

void SpectrumPanel::ResetZoom() {
  // Back to the stored plot range and the default wavelength range. setDown(false) drops the
  // pressed look of the button.
  view_->reflectanceAxis()->setRange(plotMin_, plotMax_);
  SetAxisLabelSpacing(view_->reflectanceAxis(), kUnzoomedReflectanceTick);
  view_->wavelengthAxis()->setRange(kDefaultWavelengthMin, kDefaultWavelengthMax);
  SetAxisLabelSpacing(view_->wavelengthAxis(), 50.0);
  reset_->setDown(false);
}

void SpectrumPanel::ClearMarker() {
  // 0.0 removes the line; drawForeground skips it.
  view_->SetMarker(0.0);
  markerBox_->setTitle(kMarkerCaption);
  for (QLabel* l : valueLabels_) l->setText(kNoMarkerValue);
  clearMarker_->setDown(false);
}

void SpectrumPanel::CopyToClipboard() { QApplication::clipboard()->setPixmap(view_->grab()); }

void SpectrumPanel::PlaceMarker(double wavelength) {
  view_->SetMarker(wavelength);
  markerBox_->setTitle(QString::fromStdString(MarkerCaption(wavelength)));
  UpdateMarkerLabels();
}

// For each plot, the text comes from MarkerValueText given the marker and that plot's points. With
// no marker (0.0) every label shows kNoMarkerValue.
void SpectrumPanel::UpdateMarkerLabels() {
  const double marker = view_->marker();
  for (int k = 1; k <= kPlotCount; ++k) {
    QLabel* label = valueLabels_[static_cast<std::size_t>(k - 1)];
    if (marker == 0.0) {
      label->setText(kNoMarkerValue);
      continue;
    }
    const auto xs = plotWavelengths(k);
    const auto ys = plotValues(k);
    label->setText(QString::fromStdString(MarkerValueText(marker, xs, ys)));
  }
}

void SpectrumPanel::RescaleReflectance() {
  // Takes the min and max of all finite values across every plot and pads each side by 5 % of the
  // spread. Example: 0.2..0.8 → margin 0.03 → 0.17..0.83. A flat 0.5 has no spread, so the margin
  // is max(0.025, 0.05) = 0.05 → 0.45..0.55.
  if (!autoScale()) return;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  for (int k = 1; k <= kPlotCount; ++k) {
    for (const QPointF& p : view_->plot(k)->points()) {
      if (!std::isfinite(p.y())) continue;
      lo = std::min(lo, p.y());
      hi = std::max(hi, p.y());
    }
  }
  // With no finite values, lo stays +∞ and hi −∞, so the test fails.
  if (!(lo <= hi)) return;  // nothing plotted: keep the range
  double margin = (hi - lo) * 0.05;
  if (margin == 0.0) margin = std::max(std::abs(hi) * 0.05, 0.05);
  view_->reflectanceAxis()->setRange(lo - margin, hi + margin);
  SetAxisLabelSpacing(view_->reflectanceAxis(), 0.0);
}

void SpectrumPanel::OnZoomFinished() {
  // Unchecking the button also ends zoom mode, through the toggled connection. Both axes then get
  // tick spacings chosen for their new zoomed ranges.
  zoom_->setChecked(false);  // zooming ends with the drag
  SetAxisLabelSpacing(view_->reflectanceAxis(), ReflectanceTickAfterZoom(reflectanceRange()));
  SetAxisLabelSpacing(view_->wavelengthAxis(), WavelengthTickAfterZoom(wavelengthRange()));
}

}  // namespace orv::ui
