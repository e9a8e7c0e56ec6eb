// L*a*b* spectral image files built byte by byte, for the converter's tests: the version 1.6 layout with chosen
// header fields and pixels, so that a test can also break any field on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/lab_triple.h"
#include "common/le_io.h"
#include "sif/sif_file.h"
#include "sif/sif_header.h"

namespace orv::test {

struct LabSifShape {
  int lines = 25;
  int samples = 250;
  int bands = 3;
  float widthMm = 25.4f;
  float lengthMm = 0.0f;
  std::int32_t dataType = SifHeader::kDataLab;
  std::string_view magic = "QX1.6.MD";
};

// The pixel at (s, l) of the built file.
using LabPixelAt = std::function<LabTriple(int s, int l)>;

// A smooth, varied picture: L* 0..110, a* and b* beyond -128..127 at the edges.
inline LabTriple DefaultLabPixel(int s, int l) {
  return {static_cast<float>(s % 111) + 0.25f * static_cast<float>(l % 4), static_cast<float>((s * 7 + l) % 300) - 150.5f,
          static_cast<float>((l * 11 + s) % 280) - 140.0f + 0.5f};
}

inline std::vector<std::uint8_t> LabSifBytes(const LabSifShape& shape, const LabPixelAt& pixel = DefaultLabPixel) {
  SifHeader h;
  h.SetName("lab");
  h.lines = static_cast<std::uint16_t>(shape.lines);
  h.samples = static_cast<std::uint16_t>(shape.samples);
  h.widthMm = shape.widthMm;
  h.lengthMm = shape.lengthMm;
  h.bands = shape.bands;
  h.dataType = shape.dataType;
  std::vector<std::uint8_t> file(shape.magic.begin(), shape.magic.end());
  const auto header = h.ToBytes();
  file.insert(file.end(), header.begin(), header.end());
  // Band table, coefficients and references are not read by the converter: zeros of the right length.
  const std::size_t n = shape.bands > 0 && shape.bands <= kMaxBands ? static_cast<std::size_t>(shape.bands) : 0;
  file.resize(file.size() + 16 * n + 4 * n * static_cast<std::size_t>(shape.samples), 0);
  for (int l = 0; l < shape.lines; ++l)
    for (int s = 0; s < shape.samples; ++s) {
      const LabTriple p = pixel(s, l);
      std::uint8_t bytes[12];
      PutLE(std::span<std::uint8_t>(bytes), 0, p.L);
      PutLE(std::span<std::uint8_t>(bytes), 4, p.a);
      PutLE(std::span<std::uint8_t>(bytes), 8, p.b);
      file.insert(file.end(), bytes, bytes + 12);
    }
  return file;
}

}  // namespace orv::test
