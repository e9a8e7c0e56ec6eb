// Evaluating a finished region: the mean spectrum of its pixels, the colour of that mean and the spread of
// the pixels' colours about it, and the texts of the grid rows it is reported under.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/colorimetry.h"
#include "image/roi_geometry.h"

namespace orv {

struct RoiEvaluationOptions {
  bool edgeIncluded = false;  // over-range pixels count
  bool colour = true;         // "Show color values": colour of every pixel, statistics
  bool points = false;        // "Show 3D L*a*b*": keep every pixel's point
  unsigned threads = 0;       // 0: one per processor; the result does not depend on it
};

// Columns summed together: the sums run over blocks of this many columns, and the blocks' sums are added in
// order, however many threads share the blocks.
inline constexpr int kRoiColumnBlock = 32;

// A pixel of the 3D L*a*b* view: (a*, b*, L* - 50) and its display colour.
struct RoiPoint {
  float a = 0.0f;
  float b = 0.0f;
  float z = 0.0f;
  DisplayColour colour;
};

struct RoiStatistics {
  std::size_t n = 0;                // pixels that contributed
  std::vector<float> mean;          // N band values (L*, a*, b* for an L*a*b* image); empty when n = 0
  bool hasColour = false;           // colour on and n > 0
  ColourSample colour;              // of the mean spectrum
  std::array<double, 3> stdDev{};   // L*, a*, b* about the colour of the mean spectrum
  std::array<double, 3> minimum{};  // over the contributing pixels
  std::array<double, 3> maximum{};
  std::vector<RoiPoint> points;     // evaluation order, when asked for
};

// Pixels are visited x outer, y inner over the region's box; only mask pixels, never column 0, and over-range
// pixels only when `edgeIncluded`. Spectra are summed in double, per block of kRoiColumnBlock columns. False (with `error` set) when a pixel cannot
// be read or a counts image's bands cannot give a colour while colour is on.
bool EvaluateRoi(const SpectralImage& image, const Roi& roi, const RoiEvaluationOptions& options,
                 const ColorimetryTables& tables, RoiStatistics& out, std::string* error = nullptr);

// "ROI " + counter + " on " + file name + " x0:" .. " y0:" .. " x1:" .. " y1:" .., each corner coordinate
// pixel * mm per pixel (single precision), fixed-point with 2 decimals and at most 7 significant digits.
std::string RoiRowName(int counter, std::string_view fileName, const Roi& roi, float mmPerPixelX, float mmPerPixelY);

// Number texts of the rows: mean values 3 decimals / 7 digits, L*a*b* 2 / 4, standard deviations 3 / 5.
std::string RoiMeanText(float value);
std::string RoiLabText(float value);
std::string RoiStdDevText(double value);

}  // namespace orv
