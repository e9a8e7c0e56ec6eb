// The counts behind a pixel and behind a line of a counts image: the white, dark and raw counts of one pixel over
// all bands, and of every sample of one line at one band, with that line's reflectance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SpectralImage;

// Why counts cannot be shown for an L*a*b* image.
inline constexpr std::string_view kLineProfileLabRefused = "Line profile not supported on L*a*b* images.";

// The white, dark and raw counts of pixel (s, l), one per band.
struct PointCounts {
  std::vector<std::uint16_t> white;
  std::vector<std::uint16_t> dark;
  std::vector<std::uint16_t> sample;
};
// False (with `error` set) for an L*a*b* image, a pixel outside the image or a failed read.
bool ReadPointCounts(const SpectralImage& image, int s, int l, PointCounts& out, std::string* error = nullptr);

// Line l at band b: the references of every sample, the line's raw counts (its data read in one piece, from
// memory or from the file), and the reflectance (raw - dark) / (white - dark) without the white coefficient,
// 0 where white - dark is below 1 and negative where the raw count lies below the dark one.
struct LineProfile {
  std::vector<std::uint16_t> white;
  std::vector<std::uint16_t> dark;
  std::vector<std::uint16_t> sample;
  std::vector<double> reflectance;
};
double LineReflectance(std::uint16_t sample, std::uint16_t dark, std::uint16_t white);
// False (with `error` set) for an L*a*b* image, a line or band outside the image or a failed read.
bool ReadLineProfile(const SpectralImage& image, int l, int band, LineProfile& out, std::string* error = nullptr);

}  // namespace orv
