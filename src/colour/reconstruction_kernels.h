// The conversion of one image line to display colours, for the reconstruction workers: what a reconstruction
// prepares once (LinePlan), what each worker keeps for itself (LineScratch), and the line and block kernels.
// The kernels run over every pixel of an image and are built for speed (see the build notes in
// CMakeLists.txt); they give the same bits as the single-pixel conversions of colorimetry.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/colorimetry.h"
#include "colour/display_encoder.h"
#include "colour/reconstruction.h"
#include "colour/resample.h"

namespace orv {

class SpectralImage;

// Pixels converted together: long enough for the weighted sums to run across pixels in vector registers
// (each pixel's sums still add up from 400 nm in order), short enough to stay in the first-level cache.
inline constexpr int kColourBlock = 16;

// Everything about a reconstruction that stays fixed while it runs; the workers only read it.
struct LinePlan {
  LinePlan(const SpectralImage& im, const DisplayModel& display) : image(im), encoder(display) {}

  const SpectralImage& image;
  DisplayEncoder encoder;
  int samples = 0;
  int bands = 0;
  bool lab = false;
  ColourMode mode = ColourMode::kLab;
  BandChoice channelBands;  // mode kWavelengthRgb

  // Mode kLab on counts: the way onto the colour grid, the bands whose reflectance is computed, and whether
  // every band must be looked at for values that are not finite (only possible with white coefficients that
  // are not finite or so large that a reflectance overflows).
  std::optional<ColourGrid> grid;
  std::vector<int> reflectanceBands;
  bool checkAllBands = false;
  ColourTable weights{};
  WhitePoint white;
  // Fixed grids (31, 61 or 121 bands, point i at band pointStride * i): the dark and white references of the
  // 31 point bands laid out point after point, each row padded to whole blocks, and the points' coefficients,
  // so that a block of pixels reads them in order.
  int pointStride = 0;
  std::size_t pointRow = 0;
  std::vector<std::uint16_t> pointDark, pointWhite;
  std::array<float, kColourPoints> pointCoeff{};
};

// The plan of a reconstruction of `image` with `tables`. nullptr, with the reason in `error`, when a band of
// mode kWavelengthRgb lies outside the image, the image's bands cannot give a colour in mode kLab, or memory
// is short.
std::unique_ptr<LinePlan> MakeLinePlan(const SpectralImage& image, const ColorimetryTables& tables,
                                       const ReconstructionSettings& settings, std::string* error);

// One worker's working memory for the kernels.
struct LineScratch {
  std::vector<float> spectrum;  // one pixel's reflectances (spline case), indexed by band
  ColourGrid::Scratch spline;
  alignas(64) std::uint16_t counts31[kColourPoints][kColourBlock] = {};
  alignas(64) float r[kColourPoints][kColourBlock] = {};
  alignas(64) float X[kColourBlock] = {}, Y[kColourBlock] = {}, Z[kColourBlock] = {};
  alignas(64) double linear[3][kColourBlock] = {};
  bool valid[kColourBlock] = {};
};
std::unique_ptr<LineScratch> MakeLineScratch(const LinePlan& plan);

// The colours of one line (plan.samples pixels, three bytes each, blue, green, red) of a counts image through
// L*a*b*: the same values as GetLabValueS on each pixel's spectrum, computed a block of pixels at a time.
void SpectralRow(const LinePlan& plan, const std::uint16_t* counts, std::uint8_t* row, LineScratch& sc);
// Of a counts image in mode kWavelengthRgb: three bands straight into the channels.
void BandRow(const LinePlan& plan, const std::uint16_t* counts, std::uint8_t* row);
// Of an L*a*b* image: the stored values through the inverse transform, as GetLabValueLab.
void LabRow(const LinePlan& plan, const LabTriple* pixels, std::uint8_t* row);

}  // namespace orv
