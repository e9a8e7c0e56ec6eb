/*
 * Builds three chart tabs: the counts at a pixel over all bands, the counts along a line at one
 * band, and that line's reflectance. PointUpdate reads the pixel's counts, keeps them with the
 * line, and then replots all three tabs. The two line tabs read a profile of the stored line at
 * the band chosen in their box, and changing either box replots just that tab. An Auto Scale box
 * enables its Reset Scale button while unchecked and replots when toggled. For an L*a*b* image a
 * note is shown and nothing is read or plotted.
 */
#include "image/ui/image_analysis_form.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "common/number_format.h"
#include "shell/ui/messages.h"
#include "sif/spectral_image.h"

namespace orv::ui {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TImageAnalysisForm::TImageAnalysisForm(QWidget* owner, const SpectralImage& image)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), image_(image), bandTable_(image.bandTable()) {
  setObjectName("imageAnalysisForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kTitle);
  // Index i here is band i. These values are the x values of the Point chart and the entries of
  // both band boxes.
  for (const BandRecord& b : bandTable_) wavelengths_.push_back(b.wavelength);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("analysisTabs");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  if (image.isLab()) {
    // An L*a*b* image holds no counts: the window says so instead of plotting nothing.
    note_ = new QLabel(Q(std::string(kLineProfileLabRefused)), this);
    note_->setObjectName("analysisNote");
    layout->addWidget(note_);
  }

  // "Point"
  QWidget* point = BuildTab(pointChart_, "Point Measure ", "Wavelength", "Counts",
                            {{"White", QColor(255, 165, 0)}, {"Black", QColor(0, 0, 255)}, {"Sample", QColor(0, 128, 0)}});
  pointY_ = pointChart_.y;
  // The Point tab's Auto Scale starts unchecked, so this range holds until it is checked or Reset
  // Scale is pressed.
  pointY_->setRange(0, kFullScale);
  auto* pointRow = new QHBoxLayout;
  pointAuto_ = new QCheckBox("Auto Scale", point);
  pointAuto_->setObjectName("pointAutoScale");
  pointReset_ = new QPushButton("Reset Scale", point);
  pointReset_->setObjectName("pointResetScale");
  pointRow->addWidget(pointAuto_);
  pointRow->addWidget(pointReset_);
  pointRow->addStretch();
  // The cast holds because BuildTab gives every page a QVBoxLayout.
  static_cast<QVBoxLayout*>(point->layout())->addLayout(pointRow);
  tabs_->addTab(point, "Point");

  auto bandBox = [&](QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (std::size_t i = 0; i < wavelengths_.size(); ++i)
      box->addItem(Q(FormatFixed(wavelengths_[i], 7, 0)), static_cast<int>(i));
    if (box->count() > 0) box->setCurrentIndex(0);
    return box;
  };

  // "Spatial"
  QWidget* spatial = BuildTab(spatialChart_, "Horizontal Distribution", "Pixel", "Counts",
                              {{"White", QColor(255, 0, 0)}, {"Black", QColor(0, 0, 255)}, {"Sample", QColor(0, 128, 0)}});
  spatialY_ = spatialChart_.y;
  auto* spatialRow = new QHBoxLayout;
  spatialAuto_ = new QCheckBox("Auto Scale", spatial);
  spatialAuto_->setObjectName("spatialAutoScale");
  // Checked by default, so this tab's Reset Scale starts disabled.
  spatialAuto_->setChecked(true);
  spatialReset_ = new QPushButton("Reset Scale", spatial);
  spatialReset_->setObjectName("spatialResetScale");
  spatialBand_ = bandBox(spatial, "spatialWavelength");
  spatialRow->addWidget(spatialAuto_);
  spatialRow->addWidget(spatialReset_);
  spatialRow->addWidget(new QLabel("Wavelength", spatial));
  spatialRow->addWidget(spatialBand_);
  spatialRow->addStretch();
  static_cast<QVBoxLayout*>(spatial->layout())->addLayout(spatialRow);
  tabs_->addTab(spatial, "Spatial");

  // "Spatial Reflectance": its scale controls have no effect; the chart always scales itself.
  QWidget* refl = BuildTab(reflectanceChart_, "Horizontal Distribution", "Pixel", "Reflectance",
                           {{"Reflectance", QColor(0, 128, 0)}});
  auto* reflRow = new QHBoxLayout;
  reflectanceAuto_ = new QCheckBox("Auto Scale", refl);
  reflectanceAuto_->setObjectName("reflectanceAutoScale");
  reflectanceReset_ = new QPushButton("Reset Scale", refl);
  reflectanceReset_->setObjectName("reflectanceResetScale");
  reflectanceBand_ = bandBox(refl, "reflectanceWavelength");
  reflRow->addWidget(reflectanceAuto_);
  reflRow->addWidget(reflectanceReset_);
  reflRow->addWidget(new QLabel("Wavelength", refl));
  reflRow->addWidget(reflectanceBand_);
  reflRow->addStretch();
  static_cast<QVBoxLayout*>(refl->layout())->addLayout(reflRow);
  tabs_->addTab(refl, "Spatial Reflectance");

  // "Reset Scale" is there exactly while "Auto Scale" is off.
  auto pairUp = [this](QCheckBox* autoScale, QPushButton* reset, QValueAxis* axis, auto replot) {
    reset->setEnabled(!autoScale->isChecked());
    connect(autoScale, &QCheckBox::toggled, this, [=, this](bool on) {
      reset->setEnabled(!on);
      (this->*replot)();
    });
    // Only the maximum is reset; the minimum stays where the last fit put it.
    connect(reset, &QPushButton::clicked, this, [axis] { axis->setMax(kFullScale); });
  };
  pairUp(pointAuto_, pointReset_, pointY_, &TImageAnalysisForm::PlotPoint);
  pairUp(spatialAuto_, spatialReset_, spatialY_, &TImageAnalysisForm::PlotSpatial);
  // A new band re-reads the profile at the line of the last point readout (0 before any).
  connect(spatialBand_, &QComboBox::currentIndexChanged, this, &TImageAnalysisForm::PlotSpatial);
  connect(reflectanceBand_, &QComboBox::currentIndexChanged, this, &TImageAnalysisForm::PlotReflectance);
  resize(640, 420);
}

QWidget* TImageAnalysisForm::BuildTab(Chart& c, const QString& title, const QString& xTitle, const QString& yTitle,
                                      const std::vector<std::pair<QString, QColor>>& series) {
  auto* page = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(page);
  c.chart = new QChart;
  c.chart->setTitle(title);
  c.x = new QValueAxis(c.chart);
  c.x->setTitleText(xTitle);
  c.y = new QValueAxis(c.chart);
  c.y->setTitleText(yTitle);
  c.chart->addAxis(c.x, Qt::AlignBottom);
  c.chart->addAxis(c.y, Qt::AlignLeft);
  for (const auto& [name, colour] : series) {
    auto* s = new QLineSeries(c.chart);
    s->setName(name);
    s->setColor(colour);
    c.chart->addSeries(s);
    s->attachAxis(c.x);
    s->attachAxis(c.y);
    // The series are kept in the order given, which is the order series(tab, k) and the plot
    // functions index by: white, dark, sample.
    c.series.push_back(s);
  }
  auto* view = new QChartView(c.chart, page);
  view->setRenderHint(QPainter::Antialiasing, false);
  layout->addWidget(view, 1);
  return page;
}

QLineSeries* TImageAnalysisForm::series(int tab, int k) const {
  // Tab 0 is Point, tab 1 is Spatial, and any other value is Spatial Reflectance. A k out of range
  // gives nullptr.
  const Chart* c = tab == 0 ? &pointChart_ : tab == 1 ? &spatialChart_ : &reflectanceChart_;
  return k >= 0 && k < static_cast<int>(c->series.size()) ? c->series[static_cast<std::size_t>(k)] : nullptr;
}

void TImageAnalysisForm::FitX(Chart& c, double lo, double hi) {
  // An empty or reversed range becomes one unit wide above lo. For example, all-zero counts give
  // an axis from 0 to 1.
  if (hi <= lo) hi = lo + 1;
  c.x->setRange(lo, hi);
}

void TImageAnalysisForm::FitY(Chart& c, double lo, double hi) {
  if (hi <= lo) hi = lo + 1;
  c.y->setRange(lo, hi);
}

void TImageAnalysisForm::PointUpdate(int s, int l) {
  // An L*a*b* image holds no counts, so line_ and the charts stay as they are.
  if (image_.isLab()) return;
  PointCounts counts;
  std::string why;
  // On a failed read the error is shown and the earlier point, line and charts are kept.
  if (!ReadPointCounts(image_, s, l, counts, &why)) {
    Messages::Error(Q(why));
    return;
  }
  point_ = std::move(counts);
  line_ = l;
  PlotPoint();
  PlotSpatial();
  PlotReflectance();
}

void TImageAnalysisForm::PlotPoint() {
  Chart& c = pointChart_;
  const std::vector<std::uint16_t>* data[3] = {&point_.white, &point_.dark, &point_.sample};
  double top = 0;
  for (int k = 0; k < 3; ++k) {
    QList<QPointF> pts;
    // Bounded by both sizes, so a count vector and band list of different lengths plot only their
    // common bands.
    for (std::size_t i = 0; i < data[k]->size() && i < wavelengths_.size(); ++i) {
      pts.append(QPointF(wavelengths_[i], (*data[k])[i]));
      top = std::max(top, static_cast<double>((*data[k])[i]));
    }
    c.series[static_cast<std::size_t>(k)]->replace(pts);
  }
  if (!wavelengths_.empty()) FitX(c, wavelengths_.front(), wavelengths_.back());
  // With Auto Scale on, the axis runs from 0 to the highest count of the three series. For
  // example, a peak of 3000 gives 0 to 3000.
  if (pointAuto_ != nullptr && pointAuto_->isChecked()) FitY(c, 0, top);
}

void TImageAnalysisForm::PlotSpatial() {
  // The index is -1 when the image has no bands and the box is empty.
  if (image_.isLab() || spatialBand_->currentIndex() < 0) return;
  LineProfile p;
  std::string why;
  if (!ReadLineProfile(image_, line_, spatialBand_->currentData().toInt(), p, &why)) {
    Messages::Error(Q(why));
    return;
  }
  Chart& c = spatialChart_;
  const std::vector<std::uint16_t>* data[3] = {&p.white, &p.dark, &p.sample};
  // Starting lo at the largest 16-bit count and hi at 0 lets the first value set both. If every
  // series is empty, hi stays below lo and the axis is not refit.
  double lo = 65535, hi = 0;
  for (int k = 0; k < 3; ++k) {
    QList<QPointF> pts;
    for (std::size_t s = 0; s < data[k]->size(); ++s) {
      const double v = (*data[k])[s];
      pts.append(QPointF(static_cast<double>(s), v));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    c.series[static_cast<std::size_t>(k)]->replace(pts);
  }
  // The x axis spans pixels 0 to samples - 1, widened to 0 to 1 for a single-sample image.
  FitX(c, 0, std::max(1, image_.samples() - 1));
  if (spatialAuto_->isChecked() && hi >= lo) FitY(c, lo, hi);
}

void TImageAnalysisForm::PlotReflectance() {
  if (image_.isLab() || reflectanceBand_->currentIndex() < 0) return;
  LineProfile p;
  std::string why;
  if (!ReadLineProfile(image_, line_, reflectanceBand_->currentData().toInt(), p, &why)) {
    Messages::Error(Q(why));
    return;
  }
  Chart& c = reflectanceChart_;
  QList<QPointF> pts;
  // Starting both bounds at 0 keeps 0 on the axis. For example, values from 0.2 to 0.8 give an
  // axis from 0 to 0.8.
  double lo = 0, hi = 0;
  for (std::size_t s = 0; s < p.reflectance.size(); ++s) {
    pts.append(QPointF(static_cast<double>(s), p.reflectance[s]));
    lo = std::min(lo, p.reflectance[s]);
    hi = std::max(hi, p.reflectance[s]);
  }
  c.series[0]->replace(pts);
  FitX(c, 0, std::max(1, image_.samples() - 1));
  // Fitted every time, whatever the tab's Auto Scale box shows.
  FitY(c, lo, hi);
}

}  // namespace orv::ui
