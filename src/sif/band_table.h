// The band table and the white coefficients of a spectral image.
#pragma once

#include <cstdint>
#include <vector>

namespace orv {

// One band of the table: detector pixel, band centre and the single-wavelength selection flag.
// On disk a record is 12 bytes: u16 pixel, 2 reserved, float32 wavelength, bool selected, 3 reserved.
struct BandRecord {
  std::uint16_t pixel = 0;
  float wavelength = 0.0f;  // nm, bands are kept in increasing wavelength
  bool selected = false;
};
inline constexpr std::size_t kBandRecordSize = 12;

// The band table, one record per band.
using TPixelForReflect = std::vector<BandRecord>;

// One float32 per band: reflectance of the white reference target (the white coefficients).
using TReflVisDati = std::vector<float>;

}  // namespace orv
