// Single-wavelength images: one band of a counts image as reflectance, its picture, text file and grey bitmaps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SpectralImage;

inline constexpr const char* kSingleBandLabRefused = "Single-wavelength images need a counts image, not L*a*b*.";
inline constexpr const char* kNotEnoughMemory = "Not enough memory!";

// One band of an image: its raw counts (element l * samples + s) and the band's dark and white counts per column.
struct SingleBand {
  int band = 0;
  float wavelength = 0.0f;
  int lines = 0;
  int samples = 0;
  std::vector<std::uint16_t> plane;
  std::vector<std::uint16_t> dark;
  std::vector<std::uint16_t> white;

  // (plane - dark) / (white - dark) when both differences are positive; `valid` false (value 0) otherwise.
  float Value(int s, int l, bool* valid = nullptr) const;
};

// Band `band` of every pixel, read line by line (file-backed) or taken from the cube. nullopt with `error` set
// for an L*a*b* image, a band outside the table, a failed read or an allocation failure.
std::optional<SingleBand> ExtractBand(const SpectralImage& image, int band, std::string* error = nullptr);

struct BandWeights {
  std::uint8_t blue = 255, green = 255, red = 255;
};
// Grey (or beyond 700 nm, or at/below 350 nm where every hue is 0): all 255. Otherwise each channel
// 255 - |wavelength - centre| * 2.55 in float, at least 0, truncated (centres 450, 550, 650 nm).
BandWeights WeightsFor(float wavelength, bool colour);

// Source name + " " + wavelength (2 decimals) + " nm", cut to 10 characters.
std::string SingleBandHeaderName(std::string_view sourceName, float wavelength);
// The file name of the source window's title (second piece between "[" and "]", else the first) with
// " (" + wavelength + "nm)" appended.
std::string SingleBandTitle(std::string_view sourceTitle, float wavelength);

// A band value as the readout and the text file show it: rounded to 2 significant digits with 2 decimals, or "0"
// for a pixel whose differences are not positive.
std::string BandValueText(float value, bool valid);

// The Single Wave Image text: CR LF lines, a header of two lines, then one line per image column.
std::string SingleWaveText(const SingleBand& band);

// The window picture: top-down rows of (samples + 4 - samples mod 4) blue-green-red pixels; columns beyond
// the image black. `maxOut` receives the largest display value (after the limit to 1).
struct BandPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * 3 bytes per row
  float max = 0.0f;
};
BandPicture RenderBand(const SingleBand& band, BandWeights weights, bool normalize);

// An 8-bit grey-palette bitmap file of the band: (samples + samples mod 4) x (lines + lines mod 4), pixels
// truncate(255 * min(1, v)), beyond the image 0. nullopt when the size does not fit the format.
std::optional<std::vector<std::uint8_t>> EncodeBandBitmap(const SingleBand& band);

// chosen "scan.bmp" and 450.7 nm -> "scan450.bmp" beside it.
std::filesystem::path BandBitmapPath(const std::filesystem::path& chosen, float wavelength);

struct BandBitmapsResult {
  std::vector<std::filesystem::path> written;
  std::vector<int> skipped;  // bands whose existing file was not to be overwritten
  std::string error;         // empty when every band was handled
};
// "Save Bitmaps" for the given bands in band order. `overwrite` is asked with the question text when a file
// exists; false skips the band. Each file is written whole or not at all.
BandBitmapsResult SaveBandBitmaps(const SpectralImage& image, const std::filesystem::path& chosen,
                                  const std::vector<int>& bands,
                                  const std::function<bool(const std::string& question)>& overwrite);

}  // namespace orv
