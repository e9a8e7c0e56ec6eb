/*
 * Builds the "Pattern Analysis Result" window and keeps its two curves. SetAcquired stores a new
 * analysis and draws it, LoadReference reads a .crv reference in the acquired curve's mode and
 * count, and DrawCurve refreshes one series and rescales the left axis over both curves. The
 * Photoshop export first turns the acquired curve and the optional reference into control points,
 * using the chosen count and rescaling, stores them in points_, and then writes them with the
 * chosen version. The Options menu items only set fields that are read at export time.
 */
#include "inkjet/ui/pattern_curve_form.h"

#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QLineSeries>
#include <QMenuBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include "inkjet/acv_file.h"
#include "inkjet/crv_file.h"
#include "shell/ui/file_dialogs.h"
#include "shell/ui/messages.h"

namespace orv::ui {

namespace {
// The string is built from pointer and length, so the string_view does not need a terminating
// null.
QString ToQt(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }
}  // namespace

TPatternCurveForm::TPatternCurveForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("patternCurveForm");
  setWindowTitle(kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);

  QMenu* file = bar->addMenu("File");
  file->setObjectName("curveFileMenu");
  QAction* load = file->addAction("Load Reference curve");
  load->setObjectName("loadReferenceAction");
  connect(load, &QAction::triggered, this, &TPatternCurveForm::LoadReferenceClick);
  QAction* save = file->addAction("Save Reference curve");
  save->setObjectName("saveReferenceAction");
  connect(save, &QAction::triggered, this, &TPatternCurveForm::SaveReferenceClick);
  QAction* acv = file->addAction("Save Photoshop\u00ae curve");
  acv->setObjectName("savePhotoshopAction");
  connect(acv, &QAction::triggered, this, &TPatternCurveForm::SavePhotoshopClick);

  QMenu* options = bar->addMenu("Options");
  options->setObjectName("curveOptionsMenu");
  QMenu* versions = options->addMenu("Photoshop\u00ae Version");
  auto* versionGroup = new QActionGroup(this);
  // There are four exclusive version items, and the one equal to version_ (4 by default) starts
  // checked. setChecked does not emit triggered, so version_ changes only when the user picks an
  // item.
  for (int v = 1; v <= 4; ++v) {
    QAction* a = versions->addAction(v == 4 ? QString("4 (CS3)") : QString::number(v));
    a->setObjectName(QString("photoshopVersion%1Action").arg(v));
    a->setCheckable(true);
    a->setChecked(v == version_);
    versionGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, v] { version_ = v; });
  }
  QMenu* counts = options->addMenu("N of Control Points");
  auto* countGroup = new QActionGroup(this);
  // The same pattern is used for the control point counts, from kMinControlPoints to
  // kMaxControlPoints, with count_ (16) checked at first.
  for (int n = kMinControlPoints; n <= kMaxControlPoints; ++n) {
    QAction* a = counts->addAction(QString::number(n));
    a->setObjectName(QString("controlPoints%1Action").arg(n));
    a->setCheckable(true);
    a->setChecked(n == count_);
    countGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, n] { count_ = n; });
  }
  rescalingAction_ = options->addAction("Back/Masstone Rescaling (experimental)");
  rescalingAction_->setObjectName("rescalingAction");
  rescalingAction_->setCheckable(true);
  // The item stays disabled until DrawCurve sees an acquired curve whose mode is not Kubelka-Munk.
  rescalingAction_->setEnabled(false);
  connect(rescalingAction_, &QAction::toggled, this, [this](bool on) { rescaling_ = on; });

  chart_ = new QChart();
  chart_->legend()->setAlignment(Qt::AlignTop);
  acquiredSeries_ = new QLineSeries(chart_);
  acquiredSeries_->setName("Acquired");
  acquiredSeries_->setColor(Qt::red);
  referenceSeries_ = new QLineSeries(chart_);
  referenceSeries_->setName("Reference");
  referenceSeries_->setColor(Qt::green);
  chart_->addSeries(acquiredSeries_);
  chart_->addSeries(referenceSeries_);
  bottomAxis_ = new QValueAxis(chart_);
  bottomAxis_->setTitleText("Level (Inv.Percentage)");
  bottomAxis_->setRange(0, 100);
  leftAxis_ = new QValueAxis(chart_);
  leftAxis_->setTitleText(ToQt(CurveModeAxisTitle(CurveMode::kLightness)));
  chart_->addAxis(bottomAxis_, Qt::AlignBottom);
  chart_->addAxis(leftAxis_, Qt::AlignLeft);
  for (QLineSeries* s : {acquiredSeries_, referenceSeries_}) {
    s->attachAxis(bottomAxis_);
    s->attachAxis(leftAxis_);
    // The measured levels are few: each one marked on its curve.
    s->setPointsVisible(true);
  }
  auto* view = new QChartView(chart_, this);
  view->setObjectName("curveChart");
  view->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(view);
  setFixedSize(560, 420);
}

void TPatternCurveForm::SetAcquired(const PatternAnalysis& an) {
  acquired_ = CurveSet{an.curve, an.mode, an.masstone, an.background};
  n_ = an.n;
  // A reference is kept only when its mode matches the new one. For example, a lightness reference
  // is dropped, and its series cleared, when the new analysis is in another mode.
  if (reference_ && reference_->mode != an.mode) {
    reference_.reset();
    referenceSeries_->clear();
  }
  leftAxis_->setTitleText(ToQt(CurveModeAxisTitle(an.mode)));
  // Any value other than 1 selects the acquired curve.
  DrawCurve(2);
  show();
  raise();
}

void TPatternCurveForm::DrawCurve(int which) {
  const std::optional<CurveSet>& curve = which == 1 ? reference_ : acquired_;
  QLineSeries* series = which == 1 ? referenceSeries_ : acquiredSeries_;
  QList<QPointF> points;
  if (curve)
    for (const TPunto& p : curve->curve) points.append(QPointF(p.x, p.y));
  series->replace(points);
  // The axis spans both curves.
  double lo = 0.0, hi = 1.0;
  bool any = false;
  for (const std::optional<CurveSet>* c : {&acquired_, &reference_}) {
    if (!*c) continue;
    for (const TPunto& p : (*c)->curve) {
      if (!any || p.y < lo) lo = p.y;
      if (!any || p.y > hi) hi = p.y;
      any = true;
    }
  }
  if (any) {
    // The margin is 5% of the span. For example, y from 20 to 80 gives a margin of 3 and a range
    // of 17 to 83 before nice numbers are applied. A flat curve with every y at 50 gets a margin
    // of 1, giving 49 to 51.
    const double margin = hi > lo ? (hi - lo) * 0.05 : 1.0;
    leftAxis_->setRange(lo - margin, hi + margin);
    // Round tick values rather than the data's own ends.
    leftAxis_->applyNiceNumbers();
  }
  // Disabling the item leaves its check state, and so rescaling_, unchanged.
  rescalingAction_->setEnabled(acquired_ && acquired_->mode != CurveMode::kKubelkaMunk);
}

bool TPatternCurveForm::LoadReference(const QString& path) {
  if (!acquired_) return false;
  // The reference is read for the acquired curve's mode and for n_, the count taken from the last
  // analysis.
  const CrvParseResult r = ReadCrvFile(ToPath(path), acquired_->mode, n_);
  if (!r.curve) {
    // The reference stays as it was.
    Messages::Error(ToQt(r.error));
    return false;
  }
  // A successful read replaces any earlier reference.
  reference_ = *r.curve;
  DrawCurve(1);
  return true;
}

bool TPatternCurveForm::SaveReference(const QString& path) {
  if (!acquired_) return false;
  std::string why;
  if (!WriteCrvFile(ToPath(path), *acquired_, &why)) {
    Messages::Error(ToQt(why));
    return false;
  }
  return true;
}

bool TPatternCurveForm::SavePhotoshop(const QString& path) {
  // points_ stays empty until SavePhotoshopClick has computed control points.
  if (points_.empty()) return false;
  std::string why;
  // version_ only ever holds 1 to 4 (the menu values or the default), so the narrowing cast keeps
  // its value.
  if (!WriteAcvFile(ToPath(path), static_cast<std::uint8_t>(version_), points_, &why)) {
    Messages::Error(ToQt(why));
    return false;
  }
  return true;
}

void TPatternCurveForm::LoadReferenceClick() {
  if (!acquired_) return;
  FileDialogRequest request;
  request.filters = {kCurveFilter};
  const FileDialogResult chosen = FileDialogs::OpenFile(request);
  // Only the first chosen file is used.
  if (chosen.accepted()) LoadReference(chosen.files.front());
}

void TPatternCurveForm::SaveReferenceClick() {
  if (!acquired_) return;
  FileDialogRequest request;
  request.filters = {kCurveFilter};
  request.defaultSuffix = "crv";
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  // The file written is the path CrvSavePath derives from the chosen name, not always the name as
  // typed.
  if (chosen.accepted()) SaveReference(QString::fromStdString(CrvSavePath(ToPath(chosen.files.front())).string()));
}

void TPatternCurveForm::SavePhotoshopClick() {
  // Without an acquired curve, the reference-not-loaded error is reported. With one, a missing
  // reference is passed as nullptr, and CreatePSControlPoints decides what that means.
  const PSControlPointsResult r =
      acquired_ ? CreatePSControlPoints(*acquired_, reference_ ? &*reference_ : nullptr, count_, rescaling_)
                : PSControlPointsResult{{}, {}, std::string(kReferenceNotLoadedError)};
  if (!r.error.empty()) {
    // No dialog opens and nothing is written.
    Messages::Error(ToQt(r.error));
    return;
  }
  // The points are stored before the dialog opens, so they stay in controlPoints() even if the
  // user cancels.
  points_ = r.points;
  FileDialogRequest request;
  request.filters = {kAcvFilter};
  const FileDialogResult chosen = FileDialogs::SaveFile(request);
  if (chosen.accepted()) SavePhotoshop(QString::fromStdString(AcvSavePath(ToPath(chosen.files.front())).string()));
}

}  // namespace orv::ui
