// Measuring squares: a chart marked on an image by dragging from its top-left corner (x0, y0) to (x, y) puts
// one square on every level, reference field or patch; a square averages the pixels of its inner rectangle.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "colour/colorimetry.h"
#include "common/lab_triple.h"
#include "inkjet/pattern_profile.h"

namespace orv {

class SpectralImage;

// Pixels excluded on every side of a square of the given size.
std::int32_t SquareMargin(std::int32_t width, std::int32_t height);

// The inner rectangle clipped to the pixels a square may sample: 0 < x < samples, 0 < y < lines (the first row
// and column of an image are never sampled). Empty when x0 > x1 or y0 > y1.
struct SampledRect {
  std::int32_t x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  bool empty() const { return x0 > x1 || y0 > y1; }
  std::int64_t count() const {
    return empty() ? 0 : static_cast<std::int64_t>(x1 - x0 + 1) * static_cast<std::int64_t>(y1 - y0 + 1);
  }
};

struct SpectrumLab {
  LabTriple lab;
  std::vector<float> spectrum;  // the mean reflectance, one value per band of the image
};

// One square placed on an image. Reads pixels through the image's pixel operations and the colour conversion
// with the process white point (the tables given), without display colour.
class TLevelSquareS {
 public:
  TLevelSquareS() = default;
  // The margin follows from the size.
  TLevelSquareS(const SpectralImage* image, std::int32_t left, std::int32_t top, std::int32_t width,
                std::int32_t height);

  const SpectralImage* image = nullptr;  // not owned; may be null for a square that is only placed
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float mean = 0.0f;  // the last MeanLightness
  std::int32_t margin = 0;
  float levelValue = 0.0f;  // CV of a calibration level
  std::int32_t row = 0;
  std::int32_t column = 0;
  // Set when a pixel of the image could not be read (a file-backed image whose file fails): the means then
  // leave that pixel out and the caller must not pass them off as complete.
  mutable bool readFailed = false;

  // The inner rectangle, both corners included (may lie partly or wholly off the image).
  std::int64_t innerLeft() const { return static_cast<std::int64_t>(left) + margin; }
  std::int64_t innerTop() const { return static_cast<std::int64_t>(top) + margin; }
  std::int64_t innerRight() const { return static_cast<std::int64_t>(left) + width - margin - 1; }
  std::int64_t innerBottom() const { return static_cast<std::int64_t>(top) + height - margin - 1; }

  // The pixels sampled on an image of that size.
  SampledRect Sampled(int samples, int lines) const;
  std::int64_t SampledCount() const;

  // Mean of the pixels' L*, also kept as `mean`; 0 when no pixel is sampled.
  float MeanLightness(const ColorimetryTables& tables);
  // For each pixel the mean of its reflectance from band `first` to band `last` (first raised to 0, last
  // lowered to 120 and to the last band of the image), then the mean over the pixels. 0 when no pixel is
  // sampled, the range holds no band, or the image holds L*a*b* pixels.
  float MeanReflectance(int first, int last) const;
  // MeanReflectance(c, c) for every c from first to last (clipped the same way), in one pass over the pixels.
  std::vector<float> MeanReflectancePerBand(int first, int last) const;
  // Mean of the pixels' L*, a*, b* taken one by one.
  LabTriple MeanLab(const ColorimetryTables& tables) const;
  // The band-by-band mean spectrum and its colour; all zero when no pixel is sampled. For an L*a*b* image the
  // spectrum is empty and the colour is MeanLab.
  SpectrumLab MeanSpectrumLab(const ColorimetryTables& tables) const;
};

// The highest band index MeanReflectance reads.
inline constexpr int kMaxReflectanceBand = 120;

// Pixels per millimetre of a chart marked from (x0, y0) to (x, y): each side counted inclusively as
// sqrt((d + 1)^2 + 1) pixels.
struct MarkingScale {
  double sx = 0.0;
  double sy = 0.0;
};
MarkingScale ComputeMarkingScale(int x0, int y0, int x, int y, double mmx, double mmy);

// A new square is placed only when the drag went right and down from the start point and the chart has a size.
bool MarkingPlacesSquares(int x0, int y0, int x, int y, double mmx, double mmy);

// Position or size in pixels of a length in millimetres: rounded half to even, held inside int32.
std::int32_t ScaleToPixels(double mm, double scale);

struct CalibrationSquares {
  MarkingScale scale;
  std::vector<TLevelSquareS> levels;
  std::optional<TLevelSquareS> masstone;    // from reference L0, when the pattern has it
  std::optional<TLevelSquareS> background;  // from reference L1
};

// The squares of a calibration marking; nullopt when the drag places none (the previous squares stay).
std::optional<CalibrationSquares> PlaceCalibrationSquares(const TPatternProfiles& pattern, const SpectralImage* image,
                                                          int x0, int y0, int x, int y);

struct PatchSquares {
  MarkingScale scale;
  std::vector<TLevelSquareS> patches;  // one per patch of the working pattern, carrying its Row and Column
};
std::optional<PatchSquares> PlacePatchSquares(const TPatternProfilesT& working, const SpectralImage* image, int x0,
                                              int y0, int x, int y);

}  // namespace orv
