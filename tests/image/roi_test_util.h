// Small hand-made images for the region tests: dark 100 and white 1100 in every column, coefficient 1, so a
// count c reads as reflectance (c - 100) / 1000.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sif/spectral_image.h"

namespace orv::test {

// counts(s, l, b) gives the raw count of each pixel and band; 31 bands 400..700 nm.
inline std::unique_ptr<SpectralImage> HandMadeImage(int samples, int lines,
                                                    const std::function<std::uint16_t(int, int, int)>& counts,
                                                    float widthMm = 0.0f, float lengthMm = 0.0f, int bands = 31) {
  SpectralImageParts parts;
  parts.header.lines = static_cast<std::uint16_t>(lines);
  parts.header.samples = static_cast<std::uint16_t>(samples);
  parts.header.bands = bands;
  parts.header.widthMm = widthMm > 0.0f ? widthMm : static_cast<float>(samples) * 0.5f;
  parts.header.lengthMm = lengthMm > 0.0f ? lengthMm : static_cast<float>(lines) * 0.5f;
  parts.header.SetName("hand");
  parts.bandTable.resize(bands);
  for (int b = 0; b < bands; ++b) parts.bandTable[b].wavelength = 400.0f + 10.0f * b;
  parts.whiteCoeff.assign(bands, 1.0f);
  parts.darkRef.assign(static_cast<std::size_t>(samples) * bands, 100);
  parts.whiteRef.assign(static_cast<std::size_t>(samples) * bands, 1100);
  std::optional<ImageBlock> cube = ImageBlock::Allocate(static_cast<std::size_t>(samples) * lines * bands * 2);
  auto* c = reinterpret_cast<std::uint16_t*>(cube->data());
  for (int l = 0; l < lines; ++l)
    for (int s = 0; s < samples; ++s)
      for (int b = 0; b < bands; ++b)
        c[(static_cast<std::size_t>(l) * samples + s) * bands + b] = counts(s, l, b);
  parts.cube = std::move(*cube);
  return SpectralImage::Create(std::move(parts));
}

}  // namespace orv::test
