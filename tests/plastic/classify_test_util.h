// Hand-made near-infrared images for the plastic tests: dark 0 and white 10000 in every column, coefficient 1,
// so a count c reads as reflectance c / 10000.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plastic/plastic_stats.h"
#include "sif/spectral_image.h"

namespace orv::test {

// Builds the image from the header arguments and a callback that gives the count for each sample,
// line and band.
inline std::unique_ptr<SpectralImage> NirImage(int samples, int lines, const std::vector<float>& wavelengths,
                                               const std::function<std::uint16_t(int, int, int)>& counts,
                                               float widthMm = 10.0f, float lengthMm = 20.0f) {
  const int bands = static_cast<int>(wavelengths.size());
  SpectralImageParts parts;
  // Lines and samples are stored as 16-bit values, so both must fit into that range.
  parts.header.lines = static_cast<std::uint16_t>(lines);
  parts.header.samples = static_cast<std::uint16_t>(samples);
  parts.header.bands = bands;
  parts.header.widthMm = widthMm;
  parts.header.lengthMm = lengthMm;
  parts.header.SetName("nir");
  parts.bandTable.resize(static_cast<std::size_t>(bands));
  for (int b = 0; b < bands; ++b) parts.bandTable[static_cast<std::size_t>(b)].wavelength = wavelengths[static_cast<std::size_t>(b)];
  parts.whiteCoeff.assign(static_cast<std::size_t>(bands), 1.0f);
  parts.darkRef.assign(static_cast<std::size_t>(samples) * bands, 0);
  parts.whiteRef.assign(static_cast<std::size_t>(samples) * bands, 10000);
  // Two bytes for each 16-bit count of every sample, line and band.
  std::optional<ImageBlock> cube = ImageBlock::Allocate(static_cast<std::size_t>(samples) * lines * bands * 2);
  auto* c = reinterpret_cast<std::uint16_t*>(cube->data());
  for (int l = 0; l < lines; ++l)
    for (int s = 0; s < samples; ++s)
      for (int b = 0; b < bands; ++b) c[(static_cast<std::size_t>(l) * samples + s) * bands + b] = counts(s, l, b);
  parts.cube = std::move(*cube);
  return SpectralImage::Create(std::move(parts));
}

// A class map drawn as text, one string per line: '.' masked, '?' unclassified, digits classes.
inline ClassMap MapFromText(const std::vector<std::string>& rows) {
  ClassMap m;
  m.lines = static_cast<int>(rows.size());
  // An empty list gives a 0 x 0 map; the width comes from the first row, so every row must have
  // that length.
  m.samples = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const auto& r : rows)
    for (char ch : r) m.classes.push_back(ch == '.' ? kMaskedPixel : ch == '?' ? kUnclassifiedPixel : ch - '0');
  return m;
}

inline std::vector<std::string> MapToText(const ClassMap& m) {
  std::vector<std::string> rows(static_cast<std::size_t>(m.lines));
  for (int l = 0; l < m.lines; ++l)
    for (int s = 0; s < m.samples; ++s) {
      const std::int32_t c = m.at(s, l);
      // Only classes 0 to 9 print as digits; larger classes give the characters after '9'.
      rows[static_cast<std::size_t>(l)] += c == kMaskedPixel ? '.' : c == kUnclassifiedPixel ? '?' : static_cast<char>('0' + c);
    }
  return rows;
}

}  // namespace orv::test
