/*
 * Builds the colour page: two tabbed sheets of scatter charts, a readout of the last sample with a
 * colour swatch, and a reference box with typed edits and the colour difference. The tab index
 * doubles as the colour mode, so AddToCharts feeds only the charts of the visible sheet, and a tab
 * change is re-emitted as colourModeChanged. Charts start on fixed axes and grow as points arrive:
 * the a*b* axes widen symmetrically in steps of 50, the chromaticity maxima rise in steps of 0.1,
 * and the sample axes extend in tens. The two Clear methods restore the starting axes.
 */
#include "shell/ui/colour_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "shell/plot_rules.h"
#include "shell/ui/messages.h"
#include "shell/ui/scatter_plot.h"

namespace orv::ui {
namespace {

// The %1 placeholder is filled with the raw, untrimmed text of the offending edit.
constexpr const char* kNotValidFloat = "'%1' is not a valid floating point value";

// Widens a symmetric axis in steps of 50 until it holds `value`.
void Include(ScatterPlot* plot, bool xAxis, double value) {
  // NaN or infinite values leave the axis as it is instead of growing it without bound.
  if (!std::isfinite(value)) return;
  ScatterPlot::Axis axis = xAxis ? plot->xAxis() : plot->yAxis();
  // The current half-width is the larger magnitude of either end. Example: with an axis of
  // -100..100 and a value of 137, the limit is 100, so the axis grows to ceil(137/50)*50 = 150,
  // giving -150..150 with a tick every 75.
  double limit = std::max(std::abs(axis.min), std::abs(axis.max));
  if (std::abs(value) <= limit) return;
  limit = std::ceil(std::abs(value) / 50.0) * 50.0;
  axis.min = -limit;
  axis.max = limit;
  axis.tick = limit / 2.0;
  xAxis ? plot->SetXAxis(axis) : plot->SetYAxis(axis);
}

// Raises an axis's maximum to the next multiple of `step` that holds `value`.
void IncludeUpTo(ScatterPlot* plot, bool xAxis, double value, double step) {
  ScatterPlot::Axis axis = xAxis ? plot->xAxis() : plot->yAxis();
  // Only the maximum grows; the minimum and tick stay. Example: with a max of 0.8, an x of 0.83
  // and a step of 0.1, the new max is ceil(8.3)*0.1, which is 0.9.
  if (!std::isfinite(value) || value <= axis.max) return;
  axis.max = std::ceil(value / step) * step;
  xAxis ? plot->SetXAxis(axis) : plot->SetYAxis(axis);
}

// The sample-number axis of the L* and Y charts: whole numbers, a handful of labels.
void SetSampleAxis(ScatterPlot* plot, double max) {
  // The tick comes from AutomaticTickInterval over 0..max with 5 as its count argument. It is
  // never below 1, so the labels stay whole sample numbers.
  plot->SetXAxis({0, max, std::max(1.0, AutomaticTickInterval({0, max}, 5))});
}

// Names the chart so it can be found by object name, and sets both starting axes before the caller
// adds guides.
ScatterPlot* MakePlot(QWidget* parent, const QString& objectName, const QString& xTitle, const QString& yTitle,
                      ScatterPlot::Axis x, ScatterPlot::Axis y) {
  auto* plot = new ScatterPlot(xTitle, yTitle, parent);
  plot->setObjectName(objectName);
  plot->SetXAxis(x);
  plot->SetYAxis(y);
  return plot;
}

// Each value is right-aligned, can be selected for copying but not edited, and is at least 52
// pixels wide.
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

// Every readout number passes through ColourValueText. TakeReferenceFromCurrent later parses these
// same texts back.
QString Text(double value) { return QString::fromStdString(ColourValueText(value)); }

}  // namespace

ColourPanel::ColourPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("colourPanel");
  sheets_ = new QTabWidget(this);
  sheets_->setObjectName("colourSheets");

  // "CIE L*a*b*": L* of each sample, and the a*b* plane.
  auto* labSheet = new QWidget(sheets_);
  labSheet->setObjectName("labSheet");
  // The L* chart starts with samples 0..10 and L* 0..100. SetSampleAxis then replaces the fixed x
  // tick of 2 with the automatic one.
  lightness_ = MakePlot(labSheet, "lightnessChart", "Sample", "L*", {0, 10, 2}, {0, 100, 25});
  SetSampleAxis(lightness_, 10);
  ab_ = MakePlot(labSheet, "abChart", "a*", "b*", {-100, 100, 50}, {-100, 100, 50});
  // Two lines through the origin mark the a* and b* axes; they run to ±1000, far past the ±100
  // starting axes.
  ab_->AddGuide({-1000, 0}, {1000, 0});
  ab_->AddGuide({0, -1000}, {0, 1000});
  auto* labLayout = new QHBoxLayout(labSheet);
  labLayout->setContentsMargins(2, 2, 2, 2);
  labLayout->addWidget(lightness_, 2);
  labLayout->addWidget(ab_, 3);

  // "CIE 1931": chromaticity and luminance factor.
  auto* cieSheet = new QWidget(sheets_);
  cieSheet->setObjectName("cie1931Sheet");
  xy_ = MakePlot(cieSheet, "chromaticityChart", "x", "y", {0, 0.8, 0.1}, {0, 0.9, 0.1});
  // The white of the tables sits at (1/3, 1/3): the chromaticities are taken relative to it.
  xy_->AddGuide({1.0 / 3.0, 0.30}, {1.0 / 3.0, 0.3667});
  // Together with the line above, this draws a small cross centred on the white point, reaching
  // about 0.033 to each side.
  xy_->AddGuide({0.30, 1.0 / 3.0}, {0.3667, 1.0 / 3.0});
  luminance_ = MakePlot(cieSheet, "luminanceChart", "Sample", "Y", {0, 10, 2}, {0, 100, 25});
  SetSampleAxis(luminance_, 10);
  auto* cieLayout = new QHBoxLayout(cieSheet);
  cieLayout->setContentsMargins(2, 2, 2, 2);
  cieLayout->addWidget(xy_, 3);
  cieLayout->addWidget(luminance_, 2);

  // The tab order is what colourMode and SetColourMode rely on: index 0 is the L*a*b* sheet, which
  // is kLabMode, and index 1 is the CIE 1931 sheet, which is kCie1931Mode.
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
  // Each entry puts a caption in its column and the value label just right of it. This gives three
  // rows: L*a*b* in columns 0–1, xyY in columns 2–3 and the channel shares in columns 4–5.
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
  // The swatch spans all three rows in column 6. Column 7 takes the spare width, so the fields
  // stay packed to the left.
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
    // The reference labels show 0.00 until a reference is taken.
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
  // DE= sits on the third row, right-aligned in column 3, with the bold difference value beside it
  // in column 4.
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

  // The new tab index is passed straight through as the mode, matching kLabMode and kCie1931Mode.
  connect(sheets_, &QTabWidget::currentChanged, this, &ColourPanel::colourModeChanged);
  connect(setReference_, &QPushButton::clicked, this, &ColourPanel::setReferenceClicked);
}

// Any index other than 1, including -1 when there is no current tab, reads as the L*a*b* mode.
int ColourPanel::colourMode() const { return sheets_->currentIndex() == kCie1931Mode ? kCie1931Mode : kLabMode; }

// Any mode other than kCie1931Mode selects the L*a*b* sheet.
void ColourPanel::SetColourMode(int mode) { sheets_->setCurrentIndex(mode == kCie1931Mode ? 1 : 0); }

void ColourPanel::ShowSample(const ColourReadout& s) {
  L_->setText(Text(s.lab.L));
  a_->setText(Text(s.lab.a));
  b_->setText(Text(s.lab.b));
  x_->setText(Text(s.x));
  y_->setText(Text(s.y));
  Y_->setText(Text(s.Y));
  // ChannelShareTexts turns the three 0–255 channels into three texts, in red, green, blue order.
  const auto shares = ChannelShareTexts(s.red, s.green, s.blue);
  red_->setText(QString::fromStdString(shares[0]));
  green_->setText(QString::fromStdString(shares[1]));
  blue_->setText(QString::fromStdString(shares[2]));
  // The swatch background becomes the sample's display colour in #rrggbb form, with the same grey
  // border as the constructor's style.
  swatch_->setStyleSheet(
      QString("QFrame { background: %1; border: 1px solid #8a8f98; }").arg(QColor(s.red, s.green, s.blue).name()));
}

void ColourPanel::AddToCharts(const ColourReadout& s) {
  const QColor colour(s.red, s.green, s.blue);
  if (colourMode() == kLabMode) {
    // The sample number is one more than the points already plotted, so the first sample lands at
    // x = 1.
    lightness_->AddPoint(QPointF(lightness_->pointCount() + 1, s.lab.L), colour);
    // After the point is added, pointCount()+1 is the next sample's number. Once that passes the
    // axis maximum, the axis is rounded up to the next ten. Example: with 10 points on a 0..10
    // axis, 11 > 10, so the axis becomes 0..20.
    if (lightness_->pointCount() + 1 > lightness_->xAxis().max)
      SetSampleAxis(lightness_, std::ceil((lightness_->pointCount() + 1) / 10.0) * 10);
    ab_->AddPoint(QPointF(s.lab.a, s.lab.b), colour);
    // a* and b* widen their own axes independently, and each axis stays symmetric about zero.
    Include(ab_, true, s.lab.a);
    Include(ab_, false, s.lab.b);
  } else {
    // In the CIE 1931 mode the L*a*b* charts are not touched. The same happens in reverse in the
    // L*a*b* mode.
    xy_->AddPoint(QPointF(s.x, s.y), colour);
    IncludeUpTo(xy_, true, s.x, 0.1);
    IncludeUpTo(xy_, false, s.y, 0.1);
    luminance_->AddPoint(QPointF(luminance_->pointCount() + 1, s.Y), colour);
    if (luminance_->pointCount() + 1 > luminance_->xAxis().max)
      SetSampleAxis(luminance_, std::ceil((luminance_->pointCount() + 1) / 10.0) * 10);
  }
}

void ColourPanel::ShowCurrentLab(const LabTriple& lab) {
  L_->setText(Text(lab.L));
  a_->setText(Text(lab.a));
  b_->setText(Text(lab.b));
}

void ColourPanel::ShowDeltaE(double deltaE) { deltaE_->setText(Text(deltaE)); }

bool ColourPanel::TakeReferenceFromCurrent(LabTriple* reference) {
  // The texts shown in the fields are parsed, so the reference equals what the user sees, rounded
  // as displayed.
  const auto L = ParseFloat(L_->text().toStdString());
  const auto a = ParseFloat(a_->text().toStdString());
  const auto b = ParseFloat(b_->text().toStdString());
  // If any field is empty or cannot be parsed, the reference and its labels are left unchanged.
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
  // All three edits are checked before anything is written. A bad entry in the third edit
  // therefore leaves the first two reference labels untouched as well.
  for (int i = 0; i < 3; ++i) {
    const QString text = edits[i]->text().trimmed();
    const auto parsed = ParseFloat(text.toStdString());
    if (!parsed) {
      // The message quotes the edit's text as typed, untrimmed, and focus moves to the first
      // offending edit.
      Messages::Error(QString(kNotValidFloat).arg(edits[i]->text()));
      edits[i]->setFocus();
      return false;
    }
    v[i] = *parsed;
  }
  // The reference labels show the trimmed typed text, not a reformatted number.
  refL_->setText(refLEdit_->text().trimmed());
  refA_->setText(refAEdit_->text().trimmed());
  refB_->setText(refBEdit_->text().trimmed());
  *reference = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  return true;
}

void ColourPanel::SetChromaticityLocus(const QList<QPointF>& points) {
  QList<QPointF> closed = points;
  // The first point is appended again so the outline is drawn closed. An empty list stays empty,
  // which draws no outline.
  if (!closed.isEmpty()) closed.append(closed.front());
  xy_->SetOutline(closed);
}

// Restores the constructor's starting axes. Once the points are cleared, the sample numbers
// counted from pointCount start again at 1.
void ColourPanel::ClearLabCharts() {
  lightness_->ClearPoints();
  ab_->ClearPoints();
  SetSampleAxis(lightness_, 10);
  ab_->SetXAxis({-100, 100, 50});
  ab_->SetYAxis({-100, 100, 50});
}

void ColourPanel::ClearCie1931Charts() {
  xy_->ClearPoints();
  luminance_->ClearPoints();
  xy_->SetXAxis({0, 0.8, 0.1});
  xy_->SetYAxis({0, 0.9, 0.1});
  SetSampleAxis(luminance_, 10);
}

// Looks up a QLabel among all descendants by object name, such as "deltaEValue". An unknown name,
// or a name that belongs to a non-label, yields an empty string.
QString ColourPanel::fieldText(const QString& objectName) const {
  if (const auto* label = findChild<QLabel*>(objectName)) return label->text();
  return {};
}

}  // namespace orv::ui
