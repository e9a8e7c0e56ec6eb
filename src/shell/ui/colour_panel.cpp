#include "shell/ui/colour_panel.h"

#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "shell/plot_rules.h"
#include "shell/ui/messages.h"
#include "shell/ui/spectrum_chart.h"

namespace orv::ui {
namespace {

constexpr const char* kNotValidFloat = "'%1' is not a valid floating point value";

QValueAxis* MakeAxis(QChart* chart, const QString& title, double min, double max, Qt::Alignment where,
                     const char* format) {
  auto* axis = new QValueAxis(chart);
  axis->setTitleText(title);
  axis->setRange(min, max);
  axis->setLabelFormat(format);
  axis->setGridLineColor(QColor(228, 230, 235));
  QFont f = axis->labelsFont();
  f.setPointSizeF(std::max(6.0, f.pointSizeF() - 1.0));
  axis->setLabelsFont(f);
  axis->setTitleFont(f);
  chart->addAxis(axis, where);
  return axis;
}

QScatterSeries* MakeScatter(QChart* chart, const QString& name, QValueAxis* x, QValueAxis* y) {
  auto* s = new QScatterSeries(chart);
  s->setName(name);
  s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  s->setMarkerSize(9.0);
  s->setColor(QColor(90, 90, 90));
  s->setBorderColor(QColor(40, 40, 40));
  chart->addSeries(s);
  s->attachAxis(x);
  s->attachAxis(y);
  return s;
}

QChartView* MakeChartView(QWidget* parent, const QString& objectName) {
  auto* chart = new QChart();
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setMargins(QMargins(2, 2, 6, 2));
  chart->setAnimationOptions(QChart::NoAnimation);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(objectName);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(150, 150);
  return view;
}

// A thin line through the chart, for the a* = 0 and b* = 0 axes and the white point.
void AddGuide(QChart* chart, QValueAxis* x, QValueAxis* y, QPointF from, QPointF to) {
  auto* line = new QLineSeries(chart);
  line->append(from);
  line->append(to);
  line->setPen(QPen(QColor(160, 165, 175), 1.0, Qt::DashLine));
  chart->addSeries(line);
  line->attachAxis(x);
  line->attachAxis(y);
}

void AppendColoured(QScatterSeries* series, QPointF point, const QColor& colour) {
  series->append(point);
  QHash<QXYSeries::PointConfiguration, QVariant> config;
  config[QXYSeries::PointConfiguration::Color] = colour;
  series->setPointConfiguration(static_cast<int>(series->count() - 1), config);
}

// Widens a symmetric axis in steps of 50 until it holds `value`.
void Include(QValueAxis* axis, double value) {
  if (!std::isfinite(value)) return;
  double limit = std::max(std::abs(axis->min()), std::abs(axis->max()));
  if (std::abs(value) <= limit) return;
  limit = std::ceil(std::abs(value) / 50.0) * 50.0;
  axis->setRange(-limit, limit);
}

void IncludeUpTo(QValueAxis* axis, double value, double step) {
  if (!std::isfinite(value) || value <= axis->max()) return;
  axis->setMax(std::ceil(value / step) * step);
}

// The sample-number axis of the L* and Y charts: whole numbers, a handful of labels.
void SetSampleAxis(QValueAxis* axis, double max) {
  axis->setRange(0, max);
  SetAxisLabelSpacing(axis, std::max(1.0, AutomaticTickInterval({0, max}, 5)));
}

QLabel* ValueLabel(QWidget* parent, const QString& objectName) {
  auto* l = new QLabel(parent);
  l->setObjectName(objectName);
  l->setMinimumWidth(52);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QLabel* Caption(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

QString Text(double value) { return QString::fromStdString(ColourValueText(value)); }

}  // namespace

ColourPanel::ColourPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("colourPanel");
  sheets_ = new QTabWidget(this);
  sheets_->setObjectName("colourSheets");

  // "CIE L*a*b*": L* of each sample, and the a*b* plane.
  auto* labSheet = new QWidget(sheets_);
  labSheet->setObjectName("labSheet");
  lightnessView_ = MakeChartView(labSheet, "lightnessChart");
  {
    QChart* c = lightnessView_->chart();
    lightnessX_ = MakeAxis(c, "Sample", 0, 10, Qt::AlignBottom, "%.0f");
    SetSampleAxis(lightnessX_, 10);
    QValueAxis* y = MakeAxis(c, "L*", 0, 100, Qt::AlignLeft, "%.0f");
    lightness_ = MakeScatter(c, "L*", lightnessX_, y);
  }
  abView_ = MakeChartView(labSheet, "abChart");
  {
    QChart* c = abView_->chart();
    abX_ = MakeAxis(c, "a*", -100, 100, Qt::AlignBottom, "%.0f");
    abY_ = MakeAxis(c, "b*", -100, 100, Qt::AlignLeft, "%.0f");
    AddGuide(c, abX_, abY_, {-1000, 0}, {1000, 0});
    AddGuide(c, abX_, abY_, {0, -1000}, {0, 1000});
    ab_ = MakeScatter(c, "a*b*", abX_, abY_);
  }
  auto* labLayout = new QHBoxLayout(labSheet);
  labLayout->setContentsMargins(2, 2, 2, 2);
  labLayout->addWidget(lightnessView_, 2);
  labLayout->addWidget(abView_, 3);

  // "CIE 1931": chromaticity and luminance factor.
  auto* cieSheet = new QWidget(sheets_);
  cieSheet->setObjectName("cie1931Sheet");
  xyView_ = MakeChartView(cieSheet, "chromaticityChart");
  {
    QChart* c = xyView_->chart();
    xyX_ = MakeAxis(c, "x", 0, 0.8, Qt::AlignBottom, "%.1f");
    xyY_ = MakeAxis(c, "y", 0, 0.9, Qt::AlignLeft, "%.1f");
    SetAxisLabelSpacing(xyX_, 0.1);
    SetAxisLabelSpacing(xyY_, 0.1);
    // The white of the tables sits at (1/3, 1/3): the chromaticities are taken relative to it.
    locus_ = new QLineSeries(c);
    locus_->setName("locus");
    locus_->setPen(QPen(QColor(140, 146, 158), 1.2));
    c->addSeries(locus_);
    locus_->attachAxis(xyX_);
    locus_->attachAxis(xyY_);
    AddGuide(c, xyX_, xyY_, {1.0 / 3.0, 0.30}, {1.0 / 3.0, 0.3667});
    AddGuide(c, xyX_, xyY_, {0.30, 1.0 / 3.0}, {0.3667, 1.0 / 3.0});
    xy_ = MakeScatter(c, "xy", xyX_, xyY_);
  }
  luminanceView_ = MakeChartView(cieSheet, "luminanceChart");
  {
    QChart* c = luminanceView_->chart();
    luminanceX_ = MakeAxis(c, "Sample", 0, 10, Qt::AlignBottom, "%.0f");
    SetSampleAxis(luminanceX_, 10);
    QValueAxis* y = MakeAxis(c, "Y", 0, 100, Qt::AlignLeft, "%.0f");
    luminance_ = MakeScatter(c, "Y", luminanceX_, y);
  }
  auto* cieLayout = new QHBoxLayout(cieSheet);
  cieLayout->setContentsMargins(2, 2, 2, 2);
  cieLayout->addWidget(xyView_, 3);
  cieLayout->addWidget(luminanceView_, 2);

  sheets_->addTab(labSheet, kLabSheet);
  sheets_->addTab(cieSheet, kCie1931Sheet);

  // Readout of the last sample.
  auto* values = new QGroupBox("Color values", this);
  values->setObjectName("colourValuesBox");
  auto* grid = new QGridLayout(values);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(3);
  L_ = ValueLabel(values, "currentLValue");
  a_ = ValueLabel(values, "currentAValue");
  b_ = ValueLabel(values, "currentBValue");
  x_ = ValueLabel(values, "xValue");
  y_ = ValueLabel(values, "yValue");
  Y_ = ValueLabel(values, "luminanceValue");
  red_ = ValueLabel(values, "redShareValue");
  green_ = ValueLabel(values, "greenShareValue");
  blue_ = ValueLabel(values, "blueShareValue");
  const struct {
    const char* caption;
    QLabel* value;
    int row, column;
  } fields[] = {
      {"L* =", L_, 0, 0}, {"a* =", a_, 1, 0},  {"b* =", b_, 2, 0},    {"x =", x_, 0, 2},    {"y =", y_, 1, 2},
      {"Y =", Y_, 2, 2},  {"R =", red_, 0, 4}, {"G =", green_, 1, 4}, {"B =", blue_, 2, 4},
  };
  for (const auto& f : fields) {
    grid->addWidget(Caption(values, f.caption), f.row, f.column);
    grid->addWidget(f.value, f.row, f.column + 1);
  }
  swatch_ = new QFrame(values);
  swatch_->setObjectName("colourSwatch");
  swatch_->setFrameShape(QFrame::Box);
  swatch_->setFixedSize(44, 44);
  swatch_->setStyleSheet("QFrame { background: #ffffff; border: 1px solid #8a8f98; }");
  grid->addWidget(swatch_, 0, 6, 3, 1, Qt::AlignCenter);
  grid->setColumnStretch(7, 1);

  // Reference colour and the difference to it.
  auto* refs = new QGroupBox("References", this);
  refs->setObjectName("referencesBox");
  auto* refGrid = new QGridLayout(refs);
  refGrid->setContentsMargins(8, 6, 8, 6);
  refGrid->setHorizontalSpacing(6);
  refGrid->setVerticalSpacing(3);
  refL_ = ValueLabel(refs, "referenceLValue");
  refA_ = ValueLabel(refs, "referenceAValue");
  refB_ = ValueLabel(refs, "referenceBValue");
  refLEdit_ = new QLineEdit(refs);
  refAEdit_ = new QLineEdit(refs);
  refBEdit_ = new QLineEdit(refs);
  refLEdit_->setObjectName("referenceLEdit");
  refAEdit_->setObjectName("referenceAEdit");
  refBEdit_->setObjectName("referenceBEdit");
  const struct {
    const char* caption;
    QLabel* value;
    QLineEdit* edit;
  } refFields[] = {{"L* =", refL_, refLEdit_}, {"a* =", refA_, refAEdit_}, {"b* =", refB_, refBEdit_}};
  int row = 0;
  for (const auto& f : refFields) {
    f.value->setText("0.00");
    f.edit->setMaximumWidth(64);
    refGrid->addWidget(Caption(refs, f.caption), row, 0);
    refGrid->addWidget(f.value, row, 1);
    refGrid->addWidget(f.edit, row, 2);
    ++row;
  }
  setReference_ = new QPushButton("Set as reference", refs);
  setReference_->setObjectName("setReferenceButton");
  refGrid->addWidget(setReference_, 0, 3);
  refGrid->addWidget(Caption(refs, "DE="), 2, 3, Qt::AlignRight);
  deltaE_ = ValueLabel(refs, "deltaEValue");
  QFont bold = deltaE_->font();
  bold.setBold(true);
  deltaE_->setFont(bold);
  refGrid->addWidget(deltaE_, 2, 4);
  refGrid->setColumnStretch(5, 1);

  auto* readouts = new QHBoxLayout();
  readouts->setContentsMargins(0, 0, 0, 0);
  readouts->addWidget(values, 1);
  readouts->addWidget(refs, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(sheets_, 1);
  layout->addLayout(readouts);

  connect(sheets_, &QTabWidget::currentChanged, this, &ColourPanel::colourModeChanged);
  connect(setReference_, &QPushButton::clicked, this, &ColourPanel::setReferenceClicked);
}

int ColourPanel::colourMode() const { return sheets_->currentIndex() == kCie1931Mode ? kCie1931Mode : kLabMode; }

void ColourPanel::SetColourMode(int mode) { sheets_->setCurrentIndex(mode == kCie1931Mode ? 1 : 0); }

void ColourPanel::ShowSample(const ColourReadout& s) {
  L_->setText(Text(s.lab.L));
  a_->setText(Text(s.lab.a));
  b_->setText(Text(s.lab.b));
  x_->setText(Text(s.x));
  y_->setText(Text(s.y));
  Y_->setText(Text(s.Y));
  const auto shares = ChannelShareTexts(s.red, s.green, s.blue);
  red_->setText(QString::fromStdString(shares[0]));
  green_->setText(QString::fromStdString(shares[1]));
  blue_->setText(QString::fromStdString(shares[2]));
  swatch_->setStyleSheet(
      QString("QFrame { background: %1; border: 1px solid #8a8f98; }").arg(QColor(s.red, s.green, s.blue).name()));
}

void ColourPanel::AddToCharts(const ColourReadout& s) {
  const QColor colour(s.red, s.green, s.blue);
  if (colourMode() == kLabMode) {
    AppendColoured(lightness_, QPointF(lightness_->count() + 1, s.lab.L), colour);
    if (lightness_->count() + 1 > lightnessX_->max())
      SetSampleAxis(lightnessX_, std::ceil((lightness_->count() + 1) / 10.0) * 10);
    AppendColoured(ab_, QPointF(s.lab.a, s.lab.b), colour);
    Include(abX_, s.lab.a);
    Include(abY_, s.lab.b);
  } else {
    AppendColoured(xy_, QPointF(s.x, s.y), colour);
    IncludeUpTo(xyX_, s.x, 0.1);
    IncludeUpTo(xyY_, s.y, 0.1);
    AppendColoured(luminance_, QPointF(luminance_->count() + 1, s.Y), colour);
    if (luminance_->count() + 1 > luminanceX_->max())
      SetSampleAxis(luminanceX_, std::ceil((luminance_->count() + 1) / 10.0) * 10);
  }
}

void ColourPanel::ShowCurrentLab(const LabTriple& lab) {
  L_->setText(Text(lab.L));
  a_->setText(Text(lab.a));
  b_->setText(Text(lab.b));
}

void ColourPanel::ShowDeltaE(double deltaE) { deltaE_->setText(Text(deltaE)); }

bool ColourPanel::TakeReferenceFromCurrent(LabTriple* reference) {
  const auto L = ParseFloat(L_->text().toStdString());
  const auto a = ParseFloat(a_->text().toStdString());
  const auto b = ParseFloat(b_->text().toStdString());
  if (!L || !a || !b) return false;
  refL_->setText(L_->text());
  refA_->setText(a_->text());
  refB_->setText(b_->text());
  *reference = {static_cast<float>(*L), static_cast<float>(*a), static_cast<float>(*b)};
  return true;
}

bool ColourPanel::TakeReferenceFromEdits(LabTriple* reference) {
  double v[3] = {};
  QLineEdit* edits[3] = {refLEdit_, refAEdit_, refBEdit_};
  for (int i = 0; i < 3; ++i) {
    const QString text = edits[i]->text().trimmed();
    const auto parsed = ParseFloat(text.toStdString());
    if (!parsed) {
      Messages::Error(QString(kNotValidFloat).arg(edits[i]->text()));
      edits[i]->setFocus();
      return false;
    }
    v[i] = *parsed;
  }
  refL_->setText(refLEdit_->text().trimmed());
  refA_->setText(refAEdit_->text().trimmed());
  refB_->setText(refBEdit_->text().trimmed());
  *reference = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  return true;
}

void ColourPanel::SetChromaticityLocus(const QList<QPointF>& points) {
  QList<QPointF> closed = points;
  if (!closed.isEmpty()) closed.append(closed.front());
  locus_->replace(closed);
}

void ColourPanel::ClearLabCharts() {
  for (QScatterSeries* s : {lightness_, ab_}) {
    s->clearPointsConfiguration();
    s->clear();
  }
  SetSampleAxis(lightnessX_, 10);
  abX_->setRange(-100, 100);
  abY_->setRange(-100, 100);
}

void ColourPanel::ClearCie1931Charts() {
  for (QScatterSeries* s : {xy_, luminance_}) {
    s->clearPointsConfiguration();
    s->clear();
  }
  xyX_->setRange(0, 0.8);
  xyY_->setRange(0, 0.9);
  SetSampleAxis(luminanceX_, 10);
}

QString ColourPanel::fieldText(const QString& objectName) const {
  if (const auto* label = findChild<QLabel*>(objectName)) return label->text();
  return {};
}

}  // namespace orv::ui
