// Small hand-made images for the chart tests.
#pragma once

#include <functional>
#include <memory>

#include "image/roi_test_util.h"
#include "sif/spectral_image.h"

namespace orv::test {

// An L*a*b* image whose pixel (s, l) is lab(s, l).
inline std::unique_ptr<SpectralImage> HandMadeLabImage(int samples, int lines,
                                                       const std::function<LabTriple(int, int)>& lab) {
  // Fills every header and reference field by hand: three bands of Lab data, one millimetre per
  // sample and per line, white coefficients of 1, and zeroed dark and white references of three
  // values per sample.
  SpectralImageParts parts;
  // Sizes are stored in 16 bits, so samples and lines must stay within 65535.
  parts.header.lines = static_cast<std::uint16_t>(lines);
  parts.header.samples = static_cast<std::uint16_t>(samples);
  parts.header.bands = 3;
  parts.header.dataType = SifHeader::kDataLab;
  parts.header.widthMm = static_cast<float>(samples);
  parts.header.lengthMm = static_cast<float>(lines);
  parts.header.SetName("lab");
  parts.bandTable.resize(3);
  parts.whiteCoeff.assign(3, 1.0f);
  parts.darkRef.assign(static_cast<std::size_t>(samples) * 3, 0);
  parts.whiteRef.assign(static_cast<std::size_t>(samples) * 3, 0);
  std::optional<ImageBlock> cube = ImageBlock::Allocate(static_cast<std::size_t>(samples) * lines * sizeof(LabTriple));
  auto* c = reinterpret_cast<LabTriple*>(cube->data());
  for (int l = 0; l < lines; ++l)
    for (int s = 0; s < samples; ++s) c[static_cast<std::size_t>(l) * samples + s] = lab(s, l);
  parts.cube = std::move(*cube);
  return SpectralImage::Create(std::move(parts));
}

}  // namespace orv::test
