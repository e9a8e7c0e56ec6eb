// Masks that keep a classification off the belt: a pixel is kept or masked by the quotient of two bands or by
// the reflectance at one band. Also the process-wide mask defaults and the rule that snaps a typed wavelength
// onto the image's bands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SpectralImage;
struct SystemConfig;

enum class PlasticMaskMode : std::int32_t { kRatio = 0, kThreshold = 1 };

// The plastic mask defaults: wavelengths from the "d2u" section of the system configuration, the limits fixed.
// One record for the whole run, edited by the mask page of the plastic analysis window and never written back.
struct PlasticMaskSettings {
  std::int32_t maskMode = static_cast<std::int32_t>(PlasticMaskMode::kThreshold);
  float wavelengthA = 1200.0f;          // numerator of the ratio mask, nm
  float wavelengthB = 1140.0f;          // denominator of the ratio mask, nm
  double ratio = 1.0;                   // a pixel whose quotient is above this is masked
  float thresholdWavelength = 950.0f;   // band of the threshold mask, nm
  double threshold = 0.05;              // a pixel whose reflectance is below this is masked
  std::int32_t bandA = 0, bandB = 0, bandT = 0;

  static PlasticMaskSettings FromConfig(const SystemConfig& config);
  PlasticMaskMode mode() const {
    return maskMode == 0 ? PlasticMaskMode::kRatio : PlasticMaskMode::kThreshold;
  }
};

// The record of this process (user-interface thread only). Starts with the built-in defaults; the program
// replaces it from the system configuration at start.
PlasticMaskSettings& GlobalPlasticMaskSettings();

// The texts of the mask lists: each band wavelength rounded to a whole number, halves to even.
std::string BandListText(float wavelength);
std::vector<std::string> BandListTexts(std::span<const float> wavelengths);

// The band nearest to `target`: the smallest absolute difference, starting from 1000 nm and taking a band only
// when strictly nearer, so the first of equally near bands wins and 0 stays when no band is within 1000 nm
// (also for a target that is not a number).
int NearestBand(std::span<const float> wavelengths, double target);

// The mask texts: ratio and threshold fields in fixed notation with 2 decimals ("1.00", "0.05").
std::string MaskLimitText(double value);

// The two pixel rules. Ratio: masked when the denominator reflectance is 0 or the quotient, taken in double,
// is above the limit or not a number; a quotient equal to the limit keeps the pixel. Threshold: kept when the
// reflectance is nonzero and at least the limit.
bool RatioKeeps(float numerator, float denominator, double ratio);
bool ThresholdKeeps(float reflectance, double threshold);

// A mask over an image: one byte per pixel, 255 kept and 0 masked, line after line (pixel (s, l) at
// l * samples + s).
struct PlasticMask {
  PlasticMaskMode mode = PlasticMaskMode::kThreshold;
  int samples = 0;
  int lines = 0;
  int bandA = 0, bandB = 0, bandT = 0;  // the bands used (bandA/bandB for ratio, bandT for threshold)
  std::vector<std::uint8_t> pixels;

  bool Kept(int s, int l) const {
    return pixels[static_cast<std::size_t>(l) * static_cast<std::size_t>(samples) + static_cast<std::size_t>(s)] != 0;
  }
  std::size_t KeptCount() const;
  std::size_t MaskedCount() const { return pixels.size() - KeptCount(); }
  // The three-byte form of the image window: three equal bytes per pixel, rows of samples * 3 bytes.
  std::vector<std::uint8_t> ThreeByteRows() const;
};

// What a mask cannot be made of.
inline constexpr std::string_view kMaskLabImageMessage = "A mask needs a spectral image; this is an L*a*b* image.";
inline constexpr std::string_view kMaskBandFormat = "Band %d is outside the image's %d bands.";
inline constexpr std::string_view kMaskPixelUnreadableFormat = "The spectrum of pixel %d, %d cannot be read.";
inline constexpr std::string_view kMaskRatioNotNumberMessage = "The ratio limit is not a number.";
inline constexpr std::string_view kMaskThresholdNotNumberMessage = "The threshold is not a number.";

struct PlasticMaskResult {
  std::optional<PlasticMask> mask;  // set on success
  std::string error;                // why not
};

// Every pixel's spectrum is read once; a pixel that cannot be read fails the whole mask (no partial mask).
PlasticMaskResult CreateRatioMask(const SpectralImage& image, int bandA, int bandB, double ratio);
PlasticMaskResult CreatePlasticMask2(const SpectralImage& image, int bandT, double threshold);

}  // namespace orv
