/*
 * Holds the process-wide calibration and profiling patterns and lets an image window mark them on
 * its picture with right-button drags. CalibrationPattern and ProfilingPatterns are function-local
 * singletons. ProfilingPatterns keeps the loaded pattern, the working pattern cut from it by a
 * zone, and the placed patch squares. ImageChartMarking wires the window's Calibration and
 * Profiling menus and turns press, move and release on the image control into square placement. It
 * also draws the squares over the bitmap and analyses marked calibration levels into a curve
 * window. A profiling drag ends by handing the patch squares to onMarked.
 */
#include "inkjet/ui/image_marking.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <cstdlib>
#include <cstring>

#include "colour/ui/progress_form.h"
#include "image/ui/image_form.h"
#include "image/ui/image_view.h"
#include "image/view_geometry.h"
#include "inkjet/ui/pattern_curve_form.h"
#include "inkjet/ui/pattern_zone_form.h"
#include "shell/ui/main_form.h"
#include "shell/ui/messages.h"

namespace orv::ui {

bool InkjetEntryPointsShown() {
  const char* v = std::getenv(kShowInkjetEnvironment);
  // Only the exact value "1" shows the entry points; an unset variable or any other value hides
  // them.
  return v != nullptr && std::strcmp(v, "1") == 0;
}

CalibrationPattern& CalibrationPattern::Get() {
  static CalibrationPattern instance;
  return instance;
}

// A failed load, or a pattern without levels, also forgets any pattern loaded before. The return
// is the level count, or 0 on failure.
int CalibrationPattern::Load(const std::filesystem::path& path, std::string* error) {
  TPatternProfiles p;
  const PatternLoadResult r = p.LoadFromFile(path);
  if (!r.ok() || p.levels.NLevels == 0) {
    pattern_.reset();
    // For a pattern that loads but has no levels, r.error is empty, so the caller's text is
    // cleared.
    if (error) *error = r.error;
    return 0;
  }
  pattern_ = std::move(p);
  return pattern_->levels.NLevels;
}

ProfilingPatterns& ProfilingPatterns::Get() {
  static ProfilingPatterns instance;
  return instance;
}

PatternLoadResult ProfilingPatterns::Load(const std::filesystem::path& path) {
  TPatternProfilesT p;
  const PatternLoadResult r = p.LoadFromFile(path);
  // A failed load forgets the previous pattern as well, since Set receives nullopt.
  Set(r.ok() ? std::optional<TPatternProfilesT>(std::move(p)) : std::nullopt);
  return r;
}

void ProfilingPatterns::Set(std::optional<TPatternProfilesT> loaded) {
  loaded_ = std::move(loaded);
  // A new pattern starts with the whole grid as working pattern and no zone. Squares placed on the
  // previous pattern are dropped.
  working_ = loaded_;
  zone_.reset();
  squares_.clear();
}

void ProfilingPatterns::ApplyZone(const PatternZone& zone) {
  // A zone is ignored when no pattern is loaded or it does not fit; zone and working pattern stay
  // as they were. Placed squares are kept either way.
  if (!loaded_ || !PatternZoneFits(zone, *loaded_)) return;
  zone_ = zone;
  working_ = BuildWorkingPattern(*loaded_, zone);
}

void ProfilingPatterns::ForgetImage(const SpectralImage* image) {
  // Removes the squares measured on that image, so no square keeps pointing at it.
  std::erase_if(squares_, [image](const TLevelSquareS& s) { return s.image == image; });
}

TPatternZoneForm* ProfilingPatterns::ZoneForm(QWidget* owner) {
  if (!zoneForm_) {
    // Climbs to the owner's top-level widget. The zone window is created once and shared by every
    // image window.
    QWidget* top = owner;
    while (top != nullptr && top->parentWidget() != nullptr) top = top->parentWidget();
    zoneForm_ = new TPatternZoneForm(top);
  }
  return zoneForm_;
}

ImageChartMarking::~ImageChartMarking() {
  // The window goes: no square may keep pointing at its image.
  if (patchImage_ != nullptr) ProfilingPatterns::Get().ForgetImage(patchImage_);
}

ImageChartMarking::ImageChartMarking(TImageForm& form, QMenu* calibration, QMenu* profiling)
    : QObject(&form), form_(form) {
  const bool shown = InkjetEntryPointsShown();
  calibration->menuAction()->setVisible(shown);
  // Enabled from whether a calibration pattern is loaded, read once when the window is built.
  calibration->menuAction()->setEnabled(CalibrationPattern::Get().pattern().has_value());
  QAction* elaborate = nullptr;
  // Actions are found by object name; one that is missing is simply not wired.
  for (QAction* a : calibration->actions()) {
    if (a->objectName() == "markPatternAction") markAction_ = a;
    if (a->objectName() == "elaboratePatternAction") elaborate = a;
  }
  if (markAction_) {
    markAction_->setCheckable(true);
    markAction_->setVisible(true);
    markAction_->setEnabled(true);
    connect(markAction_, &QAction::triggered, this, [this](bool on) { SetMarking(on); });
  }
  if (elaborate) {
    elaborate->setVisible(true);
    elaborate->setEnabled(true);
    connect(elaborate, &QAction::triggered, this, &ImageChartMarking::ElaboratePattern);
  }
  QMenu* modes = calibration->addMenu("Elaboration Mode");
  modes->setObjectName("elaborationModeMenu");
  // The group makes the modes exclusive; the texts are indexed by CurveMode value.
  auto* group = new QActionGroup(this);
  const char* texts[kCurveModeCount] = {"L*", "Reflectance Mean", "Kubelka-Munk"};
  for (int m = 0; m < kCurveModeCount; ++m) {
    QAction* a = modes->addAction(texts[m]);
    a->setObjectName(QString("elaborationMode%1Action").arg(m));
    a->setCheckable(true);
    a->setChecked(m == 0);
    group->addAction(a);
    modeActions_[m] = a;
    connect(a, &QAction::triggered, this, [this, m] { SetMode(static_cast<CurveMode>(m)); });
  }

  profiling->menuAction()->setVisible(shown);
  for (QAction* a : profiling->actions()) {
    if (a->objectName() == "profilingMarkPatternAction") profilingMarkAction_ = a;
    if (a->objectName() == "definePatternZoneAction") zoneAction_ = a;
  }
  // Both follow whether a profiling pattern is loaded, read each time the menu opens.
  auto follow = [this] {
    const bool loaded = ProfilingPatterns::Get().loaded().has_value();
    for (QAction* a : {profilingMarkAction_, zoneAction_})
      if (a) {
        a->setVisible(true);
        a->setEnabled(loaded);
      }
  };
  follow();
  connect(profiling, &QMenu::aboutToShow, this, follow);
  if (profilingMarkAction_) {
    profilingMarkAction_->setCheckable(true);
    connect(profilingMarkAction_, &QAction::triggered, this, [this](bool on) { SetProfilingMarking(on); });
  }
  if (zoneAction_) connect(zoneAction_, &QAction::triggered, this, &ImageChartMarking::DefinePatternZone);

  ImageControl* control = form.imageControl();
  // Only the right button starts a mark, and only while the window shows a picture.
  connect(control, &ImageControl::pressed, this, [this](QPoint p, Qt::MouseButton button) {
    if (button != Qt::RightButton || !form_.hasPicture()) return;
    const ImagePixel px = CursorPixel(form_.viewMapping(), p.x(), p.y());
    Press(px.s, px.l);
  });
  connect(control, &ImageControl::moved, this, [this](QPoint p) {
    // Moves without a drag started by a right-button press are ignored.
    if (!dragging_) return;
    const ImagePixel px = CursorPixel(form_.viewMapping(), p.x(), p.y());
    Move(px.s, px.l);
  });
  connect(control, &ImageControl::released, this, [this](QPoint, Qt::MouseButton button) {
    if (button == Qt::RightButton) Release();
  });
}

void ImageChartMarking::SetMarking(bool on) {
  marking_ = on;
  // Keeps the check mark in step when the marking is turned off from code, as Release does.
  if (markAction_) markAction_->setChecked(on);
}

void ImageChartMarking::SetMode(CurveMode mode) {
  mode_ = mode;
  modeActions_[static_cast<int>(mode)]->setChecked(true);
}

void ImageChartMarking::SetProfilingMarking(bool on) {
  // Cannot be turned on without a working pattern; the check mark shows the resulting state.
  profilingMarking_ = on && ProfilingPatterns::Get().working().has_value();
  if (profilingMarkAction_) profilingMarkAction_->setChecked(profilingMarking_);
}

void ImageChartMarking::DefinePatternZone() {
  if (!ProfilingPatterns::Get().loaded()) return;
  ProfilingPatterns::Get().ZoneForm(&form_)->Open();
}

void ImageChartMarking::Press(int x, int y) {
  // With both modes on, the calibration marking wins.
  const bool calibration = marking_ && CalibrationPattern::Get().pattern();
  const bool profiling = profilingMarking_ && ProfilingPatterns::Get().working();
  if (!calibration && !profiling) return;
  dragging_ = true;
  // The kind of marking is fixed for the whole drag, whatever happens to the modes during it.
  draggingCalibration_ = calibration;
  // The drag's origin in image pixels; each move places squares from here to the cursor.
  x0_ = x;
  y0_ = y;
}

void ImageChartMarking::Move(int x, int y) {
  if (!dragging_) return;
  // Only a drag right and down places new squares; the picture is redrawn in every case.
  if (draggingCalibration_) {
    // A failed placement keeps the squares of the previous move.
    if (const auto& pattern = CalibrationPattern::Get().pattern())
      if (auto placed = PlaceCalibrationSquares(*pattern, form_.image(), x0_, y0_, x, y)) squares_ = std::move(placed);
  } else if (const auto& working = ProfilingPatterns::Get().working()) {
    if (auto placed = PlacePatchSquares(*working, form_.image(), x0_, y0_, x, y))
    {
      // Profiling squares live in the shared ProfilingPatterns. patchImage_ remembers their image
      // so the destructor can forget them.
      ProfilingPatterns::Get().SetPatchSquares(std::move(placed->patches));
      patchImage_ = form_.image();
    }
  }
  form_.RefreshOverlays();
}

void ImageChartMarking::Release() {
  if (!dragging_) return;
  dragging_ = false;
  if (draggingCalibration_) {
    // Each drag marks once: its mode turns itself off at release.
    SetMarking(false);
    return;
  }
  SetProfilingMarking(false);
  // The colour table is measured at once.
  ProfilingPatterns& patterns = ProfilingPatterns::Get();
  // The callback runs only when it is set and at least one patch square exists.
  if (patterns.onMarked && !patterns.patchSquares().empty()) patterns.onMarked(patterns.patchSquares());
}

void ImageChartMarking::Draw(QImage& bitmap) const {
  const std::vector<TLevelSquareS>& patches = ProfilingPatterns::Get().patchSquares();
  // Draws nothing when there are neither calibration squares nor patch squares.
  if (!squares_ && patches.empty()) return;
  QPainter painter(&bitmap);
  painter.setPen(QPen(QColor(255, 255, 0), 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  auto outline = [&](const TLevelSquareS& s) {
    const qint64 x0 = s.innerLeft(), y0 = s.innerTop(), x1 = s.innerRight(), y1 = s.innerBottom();
    // Inverted squares and squares wholly outside the bitmap are skipped; the tests use 64-bit
    // values before the narrowing to int.
    if (x1 < x0 || y1 < y0 || x0 > bitmap.width() || y0 > bitmap.height() || x1 < 0 || y1 < 0) return;
    painter.drawRect(QRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)));
  };
  // Levels, patches of this image, then background and masstone.
  if (squares_)
    for (const TLevelSquareS& s : squares_->levels) outline(s);
  for (const TLevelSquareS& s : patches)
    if (s.image == form_.image()) outline(s);
  if (squares_ && squares_->background) outline(*squares_->background);
  if (squares_ && squares_->masstone) outline(*squares_->masstone);
}

void ImageChartMarking::ElaboratePattern() {
  // Elaboration needs calibration levels placed by a drag.
  if (!squares_ || squares_->levels.empty()) return;
  // The shared progress window over 0 .. m while the levels are measured (nothing to cancel: the analysis runs
  // here, on the user-interface thread).
  PatternAnalysisResult r;
  {
    // The progress window lives only for this block and goes when the analysis returns.
    TProgressForm progress(&form_);
    progress.setObjectName("patternProgressForm");
    progress.SetMaximumIfUnset(static_cast<int>(squares_->levels.size()));
    progress.show();
    // Lets the progress window paint while the analysis holds this thread, without handing the
    // user any input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    r = AnalysePattern(*squares_, mode_, form_.mainForm().colourTables(), CurveCorrection{}, [&progress](int done) {
      // The callback counts finished levels from 1 and the position counts from 0: after the first
      // level the bar shows 0.
      progress.Position(done - 1);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  }
  // A failed analysis shows its error and opens no curve window.
  if (!r.analysis) {
    Messages::Error(QString::fromStdString(r.error));
    return;
  }
  if (!r.analysis->warning.empty()) Messages::Warning(QString::fromStdString(r.analysis->warning));
  // One curve window per marking, created on the first success and filled again by later
  // elaborations.
  if (!curveForm_) curveForm_ = new TPatternCurveForm(&form_);
  curveForm_->SetAcquired(*r.analysis);
}

}  // namespace orv::ui
