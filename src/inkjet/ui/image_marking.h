// The calibration pattern on an image window: the process-wide calibration pattern read at start-up from
// "Pattern4A.xml", marking it on the image with a right-button drag (the squares drawn as yellow outlines on the
// picture), the elaboration mode, and "Elaborate Pattern" with its "Pattern Analysis Result" window.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <optional>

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

class ImageChartMarking : public QObject {
  Q_OBJECT

 public:
  // Wires the Calibration menu of `form` ("Mark Pattern", "Elaborate Pattern"; adds "Elaboration Mode") and the
  // right button of its image control.
  ImageChartMarking(TImageForm& form, QMenu* calibration);

  // Right button down, moves and up at image pixels (held to the image).
  void Press(int x, int y);
  void Move(int x, int y);
  void Release();
  // Draws every square on the picture: levels, then background and masstone, as 1-pixel yellow outlines.
  void Draw(QImage& bitmap) const;
  // "Elaborate Pattern".
  void ElaboratePattern();

  bool marking() const { return marking_; }
  void SetMarking(bool on);
  CurveMode mode() const { return mode_; }
  void SetMode(CurveMode mode);
  const std::optional<CalibrationSquares>& squares() const { return squares_; }
  TPatternCurveForm* curveForm() const { return curveForm_.data(); }
  QAction* markAction() const { return markAction_; }

 private:
  TImageForm& form_;
  QAction* markAction_ = nullptr;
  QAction* modeActions_[kCurveModeCount] = {};
  bool marking_ = false;
  bool dragging_ = false;
  int x0_ = 0;
  int y0_ = 0;
  CurveMode mode_ = CurveMode::kLightness;
  std::optional<CalibrationSquares> squares_;
  QPointer<TPatternCurveForm> curveForm_;
};

}  // namespace orv::ui
