// Small L*a*b* TIFF files for the converter's tests, written and read back with libtiff (GoogleTest and Qt
// Test programs alike).
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

namespace orv::test {

// Settings for one test image. The defaults give a 37 x 23 image with three 8-bit samples per
// pixel, one row per strip and deflate compression, in the CIELab photometric.
struct TiffLayout {
  std::uint32_t width = 37, height = 23;
  int bits = 8;
  // Used only when tiled is false; tiled images use fixed 16 x 16 tiles instead.
  std::uint32_t rowsPerStrip = 1;
  std::uint16_t compression = COMPRESSION_ADOBE_DEFLATE;
  std::uint16_t photometric = PHOTOMETRIC_CIELAB;
  std::uint16_t samples = 3;
  bool resolution = true;
  bool tiled = false;
  // Seeds the generator, so the same seed always gives the same palette and the same pixels.
  unsigned seed = 1;
};

// A Lab TIFF of random colours drawn from a small palette (so that colours repeat, as in real images) plus noise.
inline std::vector<std::uint8_t> WriteLabTiff(const std::filesystem::path& path, const TiffLayout& s) {
  // If the file cannot be opened, nothing is written and the result is an empty vector.
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  if (s.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
  }
  if (s.resolution) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 150.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 75.5f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  // Bytes in one packed row, with bits rounded up to whole bytes: 37 pixels x 3 samples x 8 bits
  // gives (888 + 7) / 8 = 111, and 1-bit samples give (111 + 7) / 8 = 14.
  const std::size_t lineBytes = (static_cast<std::size_t>(s.width) * s.samples * s.bits + 7) / 8;
  std::vector<std::uint8_t> all(lineBytes * s.height);
  std::mt19937 rng(s.seed);
  std::vector<std::uint32_t> palette(40);
  for (auto& c : palette) c = rng();
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(rng());
  // Only for 8-bit, three-sample pixels: about two pixels in three (when rng() % 3 is 1 or 2) take
  // the low three bytes of a palette entry. The 40 colours therefore recur across the image, and
  // the remaining pixels stay noise.
  if (s.bits == 8 && s.samples == 3)
    for (std::size_t p = 0; p + 3 <= all.size(); p += 3)
      if (rng() % 3 != 0) {
        const std::uint32_t c = palette[rng() % palette.size()];
        all[p] = static_cast<std::uint8_t>(c), all[p + 1] = static_cast<std::uint8_t>(c >> 8),
        all[p + 2] = static_cast<std::uint8_t>(c >> 16);
      }
  if (s.tiled) {
    // Each 16 x 16 tile, edge tiles included, is written from one zero-filled buffer of
    // TIFFTileSize bytes.
    std::vector<std::uint8_t> tile(TIFFTileSize(t), 0);
    for (std::uint32_t ty = 0; ty < s.height; ty += 16)
      for (std::uint32_t tx = 0; tx < s.width; tx += 16) TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
  } else {
    // Rows are written in ascending order, one scanline each, from the generated buffer.
    for (std::uint32_t l = 0; l < s.height; ++l) TIFFWriteScanline(t, all.data() + l * lineBytes, l, 0);
  }
  TIFFClose(t);
  return all;
}

// Tag values stay zero when the file lacks them or cannot be opened. The has flags record whether
// each resolution tag was present, and readFailed marks a scanline that libtiff could not read.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::uint16_t spp = 0, bits = 0, photometric = 0, compression = 0, planar = 0, orientation = 0;
  std::uint32_t rowsPerStrip = 0;
  bool hasX = false, hasY = false, hasUnit = false;
  float x = 0, y = 0;
  std::uint16_t unit = 0;
  std::vector<std::uint8_t> pixels;
  bool readFailed = false;
};

inline Decoded ReadTiff(const std::filesystem::path& path) {
  Decoded d;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  // A file that cannot be opened gives the default result: zero size, no pixels, and readFailed
  // still false.
  if (!t) return d;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &d.bits);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d.photometric);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &d.compression);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &d.planar);
  TIFFGetField(t, TIFFTAG_ORIENTATION, &d.orientation);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
  d.hasX = TIFFGetField(t, TIFFTAG_XRESOLUTION, &d.x);
  d.hasY = TIFFGetField(t, TIFFTAG_YRESOLUTION, &d.y);
  d.hasUnit = TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &d.unit);
  // One byte per sample, so 37 pixels x 3 samples give 111 bytes per row.
  const std::size_t line = static_cast<std::size_t>(d.width) * d.spp;
  d.pixels.resize(line * d.height);
  // Every row is attempted even after a failure, so rows read before and after a bad one are kept.
  for (std::uint32_t l = 0; l < d.height; ++l)
    if (TIFFReadScanline(t, d.pixels.data() + l * line, l, 0) < 0) d.readFailed = true;
  TIFFClose(t);
  return d;
}

}  // namespace orv::test
