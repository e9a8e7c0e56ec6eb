// The calibration pattern on an image window: the process-wide calibration pattern read at start-up from
// "Pattern4A.xml", marking it on the image with a right-button drag (the squares drawn as yellow outlines on the
// picture), the elaboration mode, and "Elaborate Pattern" with its "Pattern Analysis Result" window.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "inkjet/chart_squares.h"
#include "inkjet/curves.h"
#include "inkjet/pattern_profile.h"
#include "inkjet/ui/pattern_curve_form.h"

class QAction;
class QImage;
class QMenu;

namespace orv::ui {

class TImageForm;

// The ink-jet entry points are built but hidden; ORVALEN_SHOW_INKJET=1 in the environment shows them (tests and
// screenshots).
inline constexpr const char* kShowInkjetEnvironment = "ORVALEN_SHOW_INKJET";
bool InkjetEntryPointsShown();

// The calibration pattern of the process (none until start-up loads one).
class CalibrationPattern {
 public:
  static CalibrationPattern& Get();
  // Reads the file; a pattern that does not load or has no levels is discarded. Returns the level count (0 when
  // discarded) and, for a failed read, the reader's message in `error`.
  int Load(const std::filesystem::path& path, std::string* error = nullptr);
  void Set(std::optional<TPatternProfiles> pattern) { pattern_ = std::move(pattern); }
  const std::optional<TPatternProfiles>& pattern() const { return pattern_; }

 private:
  std::optional<TPatternProfiles> pattern_;
};

class TPatternZoneForm;

// The profiling pattern of the process: the pattern as loaded, the working pattern of the zone, the zone window
// and the patch squares of the last profiling marking.
class ProfilingPatterns {
 public:
  static ProfilingPatterns& Get();
  // The pattern part of LoadPattern: the loaded pattern and a working copy, every patch square dropped. A file
  // that does not load leaves no pattern.
  PatternLoadResult Load(const std::filesystem::path& path);
  void Set(std::optional<TPatternProfilesT> loaded);
  void Discard() { Set(std::nullopt); }
  const std::optional<TPatternProfilesT>& loaded() const { return loaded_; }
  const std::optional<TPatternProfilesT>& working() const { return working_; }
  const std::optional<PatternZone>& zone() const { return zone_; }
  void ApplyZone(const PatternZone& zone);

  const std::vector<TLevelSquareS>& patchSquares() const { return squares_; }
  void SetPatchSquares(std::vector<TLevelSquareS> squares) { squares_ = std::move(squares); }
  // Drops the squares placed on an image that goes away.
  void ForgetImage(const SpectralImage* image);
  // Called after every profiling marking with the new squares: the colour table is measured there.
  std::function<void(const std::vector<TLevelSquareS>&)> onMarked;

  // The zone window, created on first use as a top-level window of `owner`'s main window and kept.
  TPatternZoneForm* ZoneForm(QWidget* owner);

 private:
  std::optional<TPatternProfilesT> loaded_;
  std::optional<TPatternProfilesT> working_;
  std::optional<PatternZone> zone_;
  std::vector<TLevelSquareS> squares_;
  QPointer<TPatternZoneForm> zoneForm_;
};

class ImageChartMarking : public QObject {
  Q_OBJECT

 public:
  // Wires the Calibration menu of `form` ("Mark Pattern", "Elaborate Pattern"; adds "Elaboration Mode") and the
  // right button of its image control.
  ImageChartMarking(TImageForm& form, QMenu* calibration, QMenu* profiling);
  ~ImageChartMarking() override;

  // Right button down, moves and up at image pixels (held to the image).
  void Press(int x, int y);
  void Move(int x, int y);
  void Release();
  // Draws every square on the picture: levels, then background and masstone, as 1-pixel yellow outlines.
  void Draw(QImage& bitmap) const;
  // "Elaborate Pattern".
  void ElaboratePattern();

  // A marking mode is on: the right button belongs to the marking.
  bool active() const { return marking_ || profilingMarking_; }
  bool marking() const { return marking_; }
  void SetMarking(bool on);
  bool profilingMarking() const { return profilingMarking_; }
  void SetProfilingMarking(bool on);
  QAction* profilingMarkAction() const { return profilingMarkAction_; }
  // "Define Pattern Zone".
  void DefinePatternZone();
  CurveMode mode() const { return mode_; }
  void SetMode(CurveMode mode);
  const std::optional<CalibrationSquares>& squares() const { return squares_; }
  TPatternCurveForm* curveForm() const { return curveForm_.data(); }
  QAction* markAction() const { return markAction_; }

 private:
  TImageForm& form_;
  QAction* markAction_ = nullptr;
  QAction* modeActions_[kCurveModeCount] = {};
  QAction* profilingMarkAction_ = nullptr;
  QAction* zoneAction_ = nullptr;
  bool marking_ = false;
  bool profilingMarking_ = false;
  bool dragging_ = false;
  bool draggingCalibration_ = false;
  const SpectralImage* patchImage_ = nullptr;  // the image the last patch squares of this window were placed on
  int x0_ = 0;
  int y0_ = 0;
  CurveMode mode_ = CurveMode::kLightness;
  std::optional<CalibrationSquares> squares_;
  QPointer<TPatternCurveForm> curveForm_;
};

}  // namespace orv::ui
