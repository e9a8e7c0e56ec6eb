/*
 * Builds byte masks that keep or mask each pixel of a spectral image, and supplies the text and
 * band-lookup helpers that go with them. CreateRatioMask and CreatePlasticMask2 first refuse a NaN
 * limit, then hand a per-pixel rule (RatioKeeps or ThresholdKeeps) to BuildMask. BuildMask checks
 * the image and the band indices, reads every pixel's spectrum line by line and writes 255 or 0.
 * The caller stamps mode and bands onto the mask afterwards. The settings record is a
 * function-local static, created on first call and shared by every caller.
 */
#include "plastic/plastic_mask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/number_format.h"
#include "common/rounding.h"
#include "shell/system_config.h"
#include "sif/spectral_image.h"

namespace orv {

// Only the three wavelengths come from the configuration; mode, ratio, threshold and the band
// indices keep the struct's defaults.
PlasticMaskSettings PlasticMaskSettings::FromConfig(const SystemConfig& config) {
  PlasticMaskSettings s;
  s.wavelengthA = static_cast<float>(config.wl1PlasticMask);
  s.wavelengthB = static_cast<float>(config.wl2PlasticMask);
  s.thresholdWavelength = static_cast<float>(config.wltPlasticMask);
  return s;
}

PlasticMaskSettings& GlobalPlasticMaskSettings() {
  static PlasticMaskSettings settings;
  return settings;
}

// Non-finite wavelengths are formatted as they are, so NaN and infinities never reach the integer
// rounding; e.g. 1142.5 gives "1142" and 1143.5 gives "1144".
std::string BandListText(float wavelength) {
  if (!std::isfinite(wavelength)) return FormatShortest(wavelength);
  return std::to_string(RoundHalfEven(static_cast<double>(wavelength)));
}

std::vector<std::string> BandListTexts(std::span<const float> wavelengths) {
  std::vector<std::string> texts;
  texts.reserve(wavelengths.size());
  for (float w : wavelengths) texts.push_back(BandListText(w));
  return texts;
}

int NearestBand(std::span<const float> wavelengths, double target) {
  int best = 0;
  // Example: bands {900, 903.2, 906.4} and target 904 give differences 4, 0.8 and 2.4, so index 1
  // is returned.
  double bestDiff = 1000.0;
  for (std::size_t i = 0; i < wavelengths.size(); ++i) {
    const double d = std::fabs(static_cast<double>(wavelengths[i]) - target);
    if (d < bestDiff) {  // false for a NaN difference: such a band is never chosen
      bestDiff = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

std::string MaskLimitText(double value) { return FormatFixed(value, 15, 2); }

bool RatioKeeps(float numerator, float denominator, double ratio) {
  if (denominator == 0.0f) return false;
  const double q = static_cast<double>(numerator) / static_cast<double>(denominator);
  // A quotient that is not a number (a damaged white coefficient, say) tells nothing about the pixel: masked.
  if (std::isnan(q)) return false;
  // Written as !(q > ratio) so that equality keeps the pixel: 0.5 / 0.5 with limit 1.0 gives q =
  // 1.0, kept. A huge quotient from a tiny denominator is masked by any finite limit.
  return !(q > ratio);
}

bool ThresholdKeeps(float reflectance, double threshold) {
  // An exact 0 is masked even when the threshold is 0 or negative.
  return reflectance != 0.0f && static_cast<double>(reflectance) >= threshold;
}

std::size_t PlasticMask::KeptCount() const {
  return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b != 0; }));
}

// Each mask byte is copied into three consecutive bytes, giving one grey value per pixel.
std::vector<std::uint8_t> PlasticMask::ThreeByteRows() const {
  std::vector<std::uint8_t> out(pixels.size() * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = pixels[i];
  return out;
}

namespace {

// Runs keep(spectrum) for every pixel; the mask, or the reason there is none.
template <typename Keep>
PlasticMaskResult BuildMask(const SpectralImage& image, std::initializer_list<int> bands, Keep keep) {
  // Checks run before any allocation: the L*a*b* test first, then each band in the order given, so
  // the first out-of-range band is the one reported.
  PlasticMaskResult r;
  if (image.isLab()) {
    r.error = std::string(kMaskLabImageMessage);
    return r;
  }
  for (int b : bands) {
    if (b < 0 || b >= image.bands()) {
      r.error = FormatWithInts(kMaskBandFormat, {b, image.bands()});
      return r;
    }
  }
  PlasticMask mask;
  mask.samples = image.samples();
  mask.lines = image.lines();
  mask.pixels.assign(static_cast<std::size_t>(mask.samples) * static_cast<std::size_t>(mask.lines), 0);
  // One buffer, sized to all bands, is reused for every pixel; keep indexes it by band, which is
  // why the bands were range-checked first.
  std::vector<float> spectrum(static_cast<std::size_t>(image.bands()));
  std::uint8_t* out = mask.pixels.data();
  for (int l = 0; l < mask.lines; ++l) {
    // out advances with s inside l, so writes follow the l * samples + s layout.
    for (int s = 0; s < mask.samples; ++s, ++out) {
      bool over = false;
      if (!image.ReadSpectrum(s, l, spectrum, over)) {
        r.error = FormatWithInts(kMaskPixelUnreadableFormat, {s, l});
        return r;
      }
      *out = keep(spectrum) ? 255 : 0;
    }
  }
  r.mask = std::move(mask);
  return r;
}

}  // namespace

PlasticMaskResult CreateRatioMask(const SpectralImage& image, int bandA, int bandB, double ratio) {
  // Refused up front because RatioKeeps would compare against NaN and keep every pixel with a
  // finite quotient.
  if (std::isnan(ratio)) return {std::nullopt, std::string(kMaskRatioNotNumberMessage)};
  auto r = BuildMask(image, {bandA, bandB}, [&](const std::vector<float>& sp) {
    return RatioKeeps(sp[static_cast<std::size_t>(bandA)], sp[static_cast<std::size_t>(bandB)], ratio);
  });
  // Mode and bands are set only on success; BuildMask knows nothing of them.
  if (r.mask) {
    r.mask->mode = PlasticMaskMode::kRatio;
    r.mask->bandA = bandA;
    r.mask->bandB = bandB;
  }
  return r;
}

PlasticMaskResult CreatePlasticMask2(const SpectralImage& image, int bandT, double threshold) {
  // A NaN threshold would make every comparison false and mask every pixel, so it is refused
  // instead.
  if (std::isnan(threshold)) return {std::nullopt, std::string(kMaskThresholdNotNumberMessage)};
  auto r = BuildMask(image, {bandT}, [&](const std::vector<float>& sp) {
    return ThresholdKeeps(sp[static_cast<std::size_t>(bandT)], threshold);
  });
  if (r.mask) {
    r.mask->mode = PlasticMaskMode::kThreshold;
    r.mask->bandT = bandT;
  }
  return r;
}

}  // namespace orv
