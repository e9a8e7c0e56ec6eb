// Printer response curves of a calibration pattern: measuring the levels in one of three modes, the
// corrections of a measured curve, and the tone curve that makes a printer follow a reference response,
// exported as Photoshop curve control points.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"
#include "inkjet/chart_squares.h"

namespace orv {

// x: level as inverse percentage (0 the 100 % level, 100 the paper); y: the measured value.
struct TPunto {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const TPunto&, const TPunto&) = default;
};
using TPuntoArray = std::vector<TPunto>;

// Elaboration modes.
enum class CurveMode : std::uint8_t { kLightness = 0, kReflectanceMean = 1, kKubelkaMunk = 2 };
inline constexpr int kCurveModeCount = 3;
// The left axis title of each mode.
std::string_view CurveModeAxisTitle(CurveMode mode);

// Bands the reflectance modes average: 15 to 55.
inline constexpr int kCurveFirstBand = 15;
inline constexpr int kCurveLastBand = 55;

inline constexpr std::string_view kMasstoneWarning = "100% seems darker than Masstone: set Masstone=100%";
inline constexpr std::string_view kDifferentModesLoadError = "Different Elaboration Modes: cannot load file!";
inline constexpr std::string_view kDifferentLevelsLoadError = "Different Number of Levels: cannot load file!";
inline constexpr std::string_view kReferenceNotLoadedError =
    "Reference curve not loaded, unable to create PS control points";
inline constexpr std::string_view kDifferentModesExportError =
    "Different Elaboration Modes, unable to create PS control points";
inline constexpr std::string_view kPointArraysError = "Unable to create Point Arrays";
// Rescaling divides by the reference's background minus its masstone.
inline constexpr std::string_view kRescaleRefusedError =
    "The reference curve's masstone equals its background: unable to rescale";

// Monotone correction in place (computed in double, stored as float32).
void MakeMonotone(TPuntoArray& points);
// Gaussian smoothing of half-width a >= 1 in place, through 101 samples over the x range. Curves of fewer than
// two points or without an x range are left as they are.
void SmoothCurve(TPuntoArray& points, int halfWidth);
// The smoothing kernel g(-a) .. g(a).
std::vector<double> SmoothingKernel(int halfWidth);

struct CurveCorrection {
  bool monotone = true;
  bool smoothing = true;
  int halfWidth = 2;
};
// Monotone, smoothing, monotone again; then the masstone is lowered to y of point 0 if that is lower, and the
// last point's y becomes the background.
void CorrectCurve(TPuntoArray& points, float& masstone, float background, const CurveCorrection& correction = {});

// The result of measuring a marked calibration pattern.
struct PatternAnalysis {
  CurveMode mode = CurveMode::kLightness;
  int n = 0;          // level count
  TPuntoArray raw;    // n + 1 points as measured
  TPuntoArray curve;  // after CorrectCurve
  float masstone = 0.0f;
  float background = 0.0f;
  std::string warning;  // kMasstoneWarning when it was shown
};

// Why the analysis could not run; empty when it ran.
struct PatternAnalysisResult {
  std::optional<PatternAnalysis> analysis;
  std::string error;
};
// The reflectance modes on an image whose bands do not reach band 15 (or an L*a*b* image), and squares missing.
inline constexpr std::string_view kNoLevelSquaresError = "No level squares are placed";
inline constexpr std::string_view kNoReferenceSquaresError = "The pattern has no masstone and background fields";
inline constexpr std::string_view kNoBandsError = "The image has no bands between 15 and 55 for this mode";
inline constexpr std::string_view kLabImageModeError = "An L*a*b* image has no reflectance for this mode";
inline constexpr std::string_view kUnreadablePixelsError = "Some pixels of the image could not be read";

// "Elaborate Pattern": measures the level squares (n = their count) with the masstone and background squares.
// `progress` is called with 1 .. n after each level.
PatternAnalysisResult AnalysePattern(const CalibrationSquares& squares, CurveMode mode,
                                     const ColorimetryTables& tables, const CurveCorrection& correction = {},
                                     const std::function<void(int)>& progress = {});

// The tone-curve state of the analysis window.
struct CurveSet {
  TPuntoArray curve;  // n + 1 points
  CurveMode mode = CurveMode::kLightness;
  float masstone = 0.0f;
  float background = 0.0f;
};

// The work curve: y from the reference (rescaled to the acquired masstone and background in modes 0 and 1 when
// asked), x the acquired level at which the acquired response equals it. nullopt with kRescaleRefusedError when
// rescaling would divide by zero.
std::optional<TPuntoArray> ElaborateCurves(const CurveSet& acquired, const CurveSet& reference, bool rescaling,
                                           std::string* error = nullptr);
// Fills the x of each work point from the acquired curve.
void InverseCurve(const TPuntoArray& acquired, TPuntoArray& work);

// (output, input) of a control point.
struct PSControlPoint {
  std::uint8_t out = 0;
  std::uint8_t in = 0;
  friend bool operator==(const PSControlPoint&, const PSControlPoint&) = default;
};
inline constexpr int kMinControlPoints = 3;
inline constexpr int kMaxControlPoints = 16;

struct PSControlPointsResult {
  std::vector<PSControlPoint> points;  // N points when it worked
  TPuntoArray work;
  std::string error;  // one of the export errors, else empty
};
// Both curves are needed (`reference` null when none is loaded), with the same mode; N from 3 to 16.
PSControlPointsResult CreatePSControlPoints(const CurveSet& acquired, const CurveSet* reference, int count,
                                            bool rescaling);

}  // namespace orv
