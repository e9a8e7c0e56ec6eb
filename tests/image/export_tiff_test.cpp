/*
 * Tests the TIFF export: the byte rule for L*a*b* pixels, the resolution taken from the image's
 * physical size, and ExportTiff and WriteLabTiff output read back with libtiff. The fixture loads
 * the colour tables before each test. It recomputes every expected pixel from the image's own
 * readers and the colour conversions, so the exporter is compared with that computation rather
 * than with stored bytes. The last tests cover the blue correction, which copies the first band
 * above 419 nm into the bands below it, and writes that fail partway.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "colour/colorimetry.h"
#include "export_test_util.h"
#include "image/export_tiff.h"

namespace orv {
namespace {

using test::OpenScan;
using test::ReadBytes;
using test::SmallScan;
using test::TempFolder;

// A scan whose bands cover the colour range (400 to 700 nm in 10 nm steps).
SyntheticScanOptions ColourScan(bool lab = false, bool onDisk = false) {
  // A version 1.6 scan; lab and onDisk are passed through unchanged.
  SyntheticScanOptions o = SmallScan(kSifVersion16, lab, onDisk);
  o.bands = 31;
  o.stepNm = 10.0f;
  return o;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// L is scaled so that 100 gives 255, while a and b keep their values; all three are rounded half
// to even and clamped. For example, L 50 gives 127.5 and rounds to 128, -3.5 gives -4, 2.5 gives
// 2, and L 0.2 gives 0.51, which rounds to 1. NaN and negative infinity become 0, and a and b
// clamp to -128..127.
TEST(LabTiffPixel, RoundsHalvesToEvenAndClampsToTheBytes) {
  struct Case {
    LabTriple lab;
    int L, a, b;  // a and b as signed values
  };
  const Case cases[] = {
      {{100.3f, 0, 0}, 255, 0, 0},      {{50.0f, -3.5f, 2.5f}, 128, -4, 2},  {{100.0f, 127.4f, -128.4f}, 255, 127, -128},
      {{-7.0f, 300.0f, -300.0f}, 0, 127, -128}, {{kNaN, kNaN, kNaN}, 0, 0, 0}, {{0.2f, 0.5f, -0.5f}, 1, 0, 0},
      {{1e30f, -1e30f, 1e30f}, 255, -128, 127},       {{-1e30f, 0.0f, 0.0f}, 0, 0, 0},
      {{-std::numeric_limits<float>::infinity(), 0.0f, 0.0f}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lab.L << " " << c.lab.a << " " << c.lab.b);
    const auto bytes = LabTiffPixel(c.lab);
    EXPECT_EQ(bytes[0], c.L);
    // Bytes 1 and 2 are signed, so they are read back through int8.
    EXPECT_EQ(static_cast<std::int8_t>(bytes[1]), c.a);
    EXPECT_EQ(static_cast<std::int8_t>(bytes[2]), c.b);
  }
}

// Pixels per inch are the samples or lines times 25.4, divided by the size in mm, so 30 samples
// over 60 mm give 12.7. A length that is zero, negative or NaN is replaced by the width, giving 20
// * 25.4 / 60 ≈ 8.47. An unusable width, or a quotient too large to store, gives 1 by 1 with unit
// 1.
TEST(TiffResolutionOf, InchesFromTheExtentAndNoUnitWithoutOne) {
  struct Case {
    float width, length;
    double x, y;
    int unit;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {60.0f, 40.0f, 30 * 25.4 / 60, 20 * 25.4 / 40, 2},  // S = 30, L = 20
      {60.0f, 0.0f, 30 * 25.4 / 60, 20 * 25.4 / 60, 2},   // no length: the width stands in
      {60.0f, -1.0f, 30 * 25.4 / 60, 20 * 25.4 / 60, 2},
      {60.0f, kNaN, 30 * 25.4 / 60, 20 * 25.4 / 60, 2},
      {0.0f, 40.0f, 1, 1, 1},
      {-5.0f, 40.0f, 1, 1, 1},
      {kNaN, 40.0f, 1, 1, 1},
      {inf, 40.0f, 1, 1, 1},
      {1e-44f, 1e-44f, 1, 1, 1},  // a quotient no rational can hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " " << c.length);
    const TiffResolution r = TiffResolutionOf(30, 20, c.width, c.length);
    EXPECT_DOUBLE_EQ(r.x, c.x);
    EXPECT_DOUBLE_EQ(r.y, c.y);
    EXPECT_EQ(r.unit, c.unit);
  }
}

// Everything read back from a TIFF file with libtiff.
struct TiffContents {
  std::uint32_t width = 0, length = 0, rowsPerStrip = 0;
  std::uint16_t spp = 0, bps = 0, orientation = 0, planar = 0, unit = 0, photometric = 0, compression = 0;
  float xres = 0, yres = 0;
  std::vector<std::uint8_t> pixels;  // rows of 3 * width bytes
};

// Each missing tag is reported as a test failure; a file that cannot be opened returns zeroed
// contents.
TiffContents ReadTiff(const std::filesystem::path& path) {
  TiffContents c;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(t, nullptr) << path;
  if (!t) return c;
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &c.width));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_IMAGELENGTH, &c.length));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &c.spp));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &c.bps));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_ORIENTATION, &c.orientation));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_PLANARCONFIG, &c.planar));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_XRESOLUTION, &c.xres));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_YRESOLUTION, &c.yres));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &c.unit));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &c.photometric));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_COMPRESSION, &c.compression));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &c.rowsPerStrip));
  c.pixels.resize(3 * std::size_t{c.width} * c.length);
  for (std::uint32_t l = 0; l < c.length; ++l)
    EXPECT_EQ(TIFFReadScanline(t, c.pixels.data() + 3 * std::size_t{c.width} * l, l, 0), 1);
  TIFFClose(t);
  return c;
}

class TiffExport : public ::testing::Test {
 protected:
  // Loads the colour tables from the data folder given at build time.
  void SetUp() override { LoadStartupTables(tables_, {}, {}, ORVALEN_DATA_DIR); }

  // The bytes each pixel should have, from the image's own pixel readers and the colour conversions.
  std::vector<std::uint8_t> Expected(const SpectralImage& image, TiffExportKind kind, int correctFrom = -1) {
    std::vector<std::uint8_t> bytes;
    std::vector<float> spectrum(image.bands());
    for (int l = 0; l < image.lines(); ++l)
      for (int s = 0; s < image.samples(); ++s) {
        ColourSample c;
        if (image.isLab()) {
          LabTriple lab;
          EXPECT_TRUE(image.ReadLab(s, l, lab));
          c = GetLabValueLab(lab, true, tables_);
        } else {
          bool over = false;
          EXPECT_TRUE(image.ReadSpectrum(s, l, spectrum, over));
          for (int b = 0; b < correctFrom; ++b) spectrum[b] = spectrum[correctFrom];
          c = GetLabValueS(spectrum, image.bandTable(), true, tables_);
        }
        if (kind == TiffExportKind::kRgb) {
          bytes.insert(bytes.end(), {c.colour.red, c.colour.green, c.colour.blue});
        } else {
          const auto p = LabTiffPixel({c.L, c.a, c.b});
          bytes.insert(bytes.end(), p.begin(), p.end());
        }
      }
    return bytes;
  }

  ColorimetryTables tables_;
  TempFolder dir_;
};

TEST_F(TiffExport, TagsAndPixelsOfEveryKind) {
  // An in-memory spectral scan, an L*a*b* scan and a file-backed spectral scan, each exported as
  // RGB and as L*a*b*.
  for (const auto& o : {ColourScan(), ColourScan(true), ColourScan(false, true)}) {
    const auto image = OpenScan(o, dir_ / "in.sif");
    ASSERT_NE(image, nullptr);
    for (TiffExportKind kind : {TiffExportKind::kRgb, TiffExportKind::kLab}) {
      SCOPED_TRACE(testing::Message() << o.lab << o.onDisk << static_cast<int>(kind));
      const ExportResult r = ExportTiff(*image, tables_, dir_ / "out.tif", kind);
      ASSERT_TRUE(r.ok) << r.message;
      const TiffContents c = ReadTiff(dir_ / "out.tif");
      const bool rgb = kind == TiffExportKind::kRgb;
      EXPECT_EQ(c.width, 9u);
      EXPECT_EQ(c.length, 7u);
      EXPECT_EQ(c.spp, 3);
      EXPECT_EQ(c.bps, 8);
      EXPECT_EQ(c.orientation, 1);
      EXPECT_EQ(c.planar, 1);
      EXPECT_EQ(c.unit, 2);
      EXPECT_FLOAT_EQ(c.xres, static_cast<float>(9 * 25.4 / image->header().widthMm));
      EXPECT_FLOAT_EQ(c.yres, static_cast<float>(7 * 25.4 / image->header().lengthMm));
      EXPECT_EQ(c.photometric, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_CIELAB);
      EXPECT_EQ(c.compression, COMPRESSION_ADOBE_DEFLATE);
      // With 7 lines, 27 rows per strip holds the RGB picture in one strip, while L*a*b* uses one
      // line per strip.
      EXPECT_EQ(c.rowsPerStrip, rgb ? 27u : 1u);
      EXPECT_EQ(c.pixels, Expected(*image, kind));
      // Requiring more than 60 of the 189 bytes to exceed 20 keeps the match from passing on a
      // nearly black picture.
      EXPECT_GT(std::count_if(c.pixels.begin(), c.pixels.end(), [](std::uint8_t v) { return v > 20; }), 60);
    }
  }
}

TEST_F(TiffExport, BCorrectTakesTheFirstBandAbove419) {
  // The first wavelength strictly above 419 nm: 419 itself does not count, 419.5 does, and -1 is
  // returned when no band qualifies.
  EXPECT_EQ(FirstBandAbove419(std::vector<float>{400, 410, 420, 430}), 2);
  EXPECT_EQ(FirstBandAbove419(std::vector<float>{419, 419.5f}), 1);
  EXPECT_EQ(FirstBandAbove419(std::vector<float>{380, 400, 419}), -1);

  const SyntheticScanOptions o = ColourScan();  // 400, 410, 420, ...
  const auto image = OpenScan(o, dir_ / "in.sif");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(ExportTiff(*image, tables_, dir_ / "b.tif", TiffExportKind::kLabBCorrect).ok);
  ASSERT_TRUE(ExportTiff(*image, tables_, dir_ / "lab.tif", TiffExportKind::kLab).ok);
  const auto corrected = ReadTiff(dir_ / "b.tif").pixels;
  // The bands are 400, 410, 420 nm and so on, so band 2 is copied into bands 0 and 1.
  EXPECT_EQ(corrected, Expected(*image, TiffExportKind::kLab, 2));
  EXPECT_NE(corrected, ReadTiff(dir_ / "lab.tif").pixels);  // the scene is not flat below 420 nm

  // An L*a*b* image: the plain L*a*b* file.
  const auto lab = OpenScan(SmallScan(16, true), dir_ / "labimg.sif");
  // An L*a*b* image has no bands to correct, so both kinds produce identical files.
  ASSERT_TRUE(ExportTiff(*lab, tables_, dir_ / "b.tif", TiffExportKind::kLabBCorrect).ok);
  ASSERT_TRUE(ExportTiff(*lab, tables_, dir_ / "lab.tif", TiffExportKind::kLab).ok);
  EXPECT_EQ(ReadBytes(dir_ / "b.tif"), ReadBytes(dir_ / "lab.tif"));
}

// The shared encoder on given L*a*b* lines: the bytes of LabTiffPixel, one line per strip; a resolution without
// unit; a line that cannot be had ends the write with nothing under the name.
TEST_F(TiffExport, LabEncoderWritesGivenLines) {
  // Expected bytes: 50, -3.5, 2.5 give 128, 0xFC (-4), 2; 100.3, NaN, 200 give 255, 0, 127; -1, 0,
  // -200 give 0, 0, 0x80 (-128).
  const std::vector<LabTriple> row{{50.0f, -3.5f, 2.5f}, {100.3f, kNaN, 200.0f}, {-1.0f, 0.0f, -200.0f}};
  std::vector<int> done;
  // Writes 3 samples by 2 lines. The provider fills each line, and the progress callback receives
  // the number of each finished line.
  const ExportResult r = WriteLabTiff(
      dir_ / "enc.tif", 3, 2, TiffResolutionOf(3, 2, 0.0f, 0.0f),
      [&](int, std::span<LabTriple> px, std::string&) {
        std::copy(row.begin(), row.end(), px.begin());
        return true;
      },
      [&](int line) { done.push_back(line); });
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(done, (std::vector<int>{0, 1}));
  const TiffContents c = ReadTiff(dir_ / "enc.tif");
  EXPECT_EQ(c.unit, 1);
  // A zero width gives the 1 by 1 resolution with no unit.
  EXPECT_EQ(c.xres, 1.0f);
  EXPECT_EQ(c.yres, 1.0f);
  EXPECT_EQ(c.rowsPerStrip, 1u);
  const std::vector<std::uint8_t> line{128, 0xFC, 2, 255, 0, 127, 0, 0, 0x80};
  std::vector<std::uint8_t> both = line;
  both.insert(both.end(), line.begin(), line.end());
  EXPECT_EQ(c.pixels, both);

  test::WriteBytes(dir_ / "enc.tif", {'o', 'l', 'd'});
  const ExportResult bad = WriteLabTiff(dir_ / "enc.tif", 3, 5, TiffResolution{},
                                        [&](int line, std::span<LabTriple>, std::string& why) {
                                          why = "line " + std::to_string(line);
                                          return line < 3;
                                        });
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "line 3");
  EXPECT_EQ(ReadBytes(dir_ / "enc.tif"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"enc.tif"});
}

TEST_F(TiffExport, FailedWriteLeavesTheTargetAsItWas) {
  // 80 samples by 60 lines give 14400 pixel bytes, enough for the 1000-byte file limit to cut the
  // write short.
  SyntheticScanOptions o = ColourScan();
  o.lines = 60;
  o.samples = 80;
  const auto image = OpenScan(o, dir_ / "in.sif");
  ASSERT_NE(image, nullptr);
  // A missing folder is reported before anything is written.
  const ExportResult missing = ExportTiff(*image, tables_, dir_ / "no" / "such.tif", TiffExportKind::kRgb);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message, "Cannot create file " + (dir_ / "no" / "such.tif").string());

  std::filesystem::create_directory(dir_ / "out");
  test::WriteBytes(dir_ / "out" / "keep.tif", {'o', 'l', 'd'});
  for (TiffExportKind kind : {TiffExportKind::kRgb, TiffExportKind::kLab}) {
    test::ExpectCleanFailureOnFullDisk(1000, [&] {
      const ExportResult r = ExportTiff(*image, tables_, dir_ / "out" / "keep.tif", kind);
      // If the write completes anyway, the child prints the full file size to the error stream so
      // the log shows how large the output was.
      if (r.ok) std::fprintf(stderr, "written in full: %ju bytes\n",
                             static_cast<std::uintmax_t>(std::filesystem::file_size(dir_ / "out" / "keep.tif")));
      return !r.ok && r.message == "Not enough System Memory!";
    });
    // The old bytes are kept, and nothing else is left in the folder.
    EXPECT_EQ(ReadBytes(dir_ / "out" / "keep.tif"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"keep.tif"});
  }
}

}  // namespace
}  // namespace orv
