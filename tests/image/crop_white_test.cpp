/*
 * Tests cutting a region out of a spectral image, both in memory and written from a file-backed
 * image, and the white calibration that turns a region's mean and a reference file into per-band
 * coefficients. It also covers the 23-character text form of those coefficients and the parser of
 * the reference file. The hand-made images give each pixel a count that encodes its sample, line
 * and band, so every cut pixel can be traced back to its source.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>

#include "colour/colour_test_util.h"
#include "image/crop.h"
#include "image/roi_test_util.h"
#include "image/white_calibration.h"
#include "sif/sif_file.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::HandMadeImage;
using test::ScratchFolder;

std::uint16_t CountAt(int s, int l, int b) { return static_cast<std::uint16_t>(200 + s + 7 * l + 3 * b); }

std::vector<std::uint16_t> Spectrum(const SpectralImage& im, int s, int l) {
  std::vector<std::uint8_t> line(im.LineBytes());
  EXPECT_TRUE(im.ReadLine(l, line));
  std::vector<std::uint16_t> out(static_cast<std::size_t>(im.bands()));
  // A line holds the samples one after another, each with bands two-byte counts, so sample s
  // starts at byte s * bands * 2.
  std::memcpy(out.data(), line.data() + static_cast<std::size_t>(s) * im.bands() * 2, out.size() * 2);
  return out;
}

// Starts an ROI at (s0, l0) and releases it at (s1, l1); the release must succeed.
Roi Drawn(const SpectralImage& im, int s0, int l0, int s1, int l1, std::uint8_t shape) {
  const auto g = RoiGeometryOf(im);
  Roi roi = BeginRoi(g, s0, l0, shape);
  EXPECT_TRUE(ReleaseRoi(roi, g, s1, l1));
  return roi;
}

TEST(CropTest, InMemoryKeepsTheMaskAndZeroesTheRest) {
  const auto image = HandMadeImage(20, 12, CountAt, 10.0f, 3.0f);  // 0.5 x 0.25 mm per pixel
  const Roi roi = Drawn(*image, 5, 3, 8, 6, kRoiEllipse);        // 4 x 4, corners outside
  std::string why;
  const auto cut = CropInMemory(*image, roi, &why);
  ASSERT_TRUE(cut) << why;
  EXPECT_EQ(cut->samples(), 4);
  EXPECT_EQ(cut->lines(), 4);
  EXPECT_EQ(cut->header().widthMm, 2.0f);  // 4 pixels of 0.5 mm
  // 4 lines of 0.25 mm each.
  EXPECT_EQ(cut->header().lengthMm, 1.0f);
  EXPECT_EQ(cut->header().name(), "Cut Image");
  EXPECT_EQ(cut->header().comments(), "This is a part of another spectral image");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
      const auto got = Spectrum(*cut, x, y);
      const auto src = Spectrum(*image, 5 + x, 3 + y);
      // The corners of the 4 x 4 box lie outside the ellipse and read zero in all 31 bands; every
      // other pixel copies the source pixel offset by (5, 3).
      if (corner) EXPECT_EQ(got, std::vector<std::uint16_t>(31, 0)) << x << "," << y;
      else EXPECT_EQ(got, src) << x << "," << y;
    }
  // The references are cut down to the 4 kept samples, 31 bands each.
  EXPECT_EQ(cut->darkRef().size(), 4u * 31);
  EXPECT_EQ(CropWindowTitle(roi, "scan.sif"), "ROI 1 on scan.sif");

  // A one-pixel crop keeps the pixel size.
  const Roi one = Drawn(*image, 2, 2, 2, 2, kRoiRectangle);
  const auto tiny = CropInMemory(*image, one);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->header().widthMm, 0.5f);
  EXPECT_EQ(tiny->header().lengthMm, 0.25f);
}

TEST(CropTest, FileBackedWritesTheWholeBoxFromTheFile) {
  ScratchFolder scratch;
  SyntheticScanOptions o;
  o.samples = 40;
  o.lines = 30;
  o.bands = 31;
  o.stepNm = 10.0f;
  o.onDisk = true;
  const auto src = scratch.path() / "disk.sif";
  ASSERT_EQ(SyntheticScan(o).Write(src), SifWriteError::kNone);
  auto image = SpectralImage::Open(src).image;
  ASSERT_TRUE(image && image->onDisk());
  const Roi roi = Drawn(*image, 30, 20, 21, 11, kRoiEllipse);  // 10 x 10 at (21, 11)
  const CropResult r = WriteCroppedImage(*image, roi, scratch.path() / "part.bin");
  ASSERT_TRUE(r.error.empty()) << r.error;
  // The target's extension is replaced by .sif, so part.bin yields part.sif.
  EXPECT_EQ(r.path, scratch.path() / "part.sif");
  auto cut = SpectralImage::Open(r.path).image;
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->samples(), 10);
  EXPECT_EQ(cut->lines(), 10);
  EXPECT_EQ(cut->header().comments(), "");
  EXPECT_EQ(cut->header().widthMm, 10 * image->mmPerSample());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Spectrum(*cut, x, y), Spectrum(*image, 21 + x, 11 + y));  // corners too
  for (std::size_t i = 0; i < 10 * 31; ++i) {
    // The kept references start 21 samples in, at 31 values per sample.
    EXPECT_EQ(cut->darkRef()[i], image->darkRef()[21 * 31 + i]);
    EXPECT_EQ(cut->whiteRef()[i], image->whiteRef()[21 * 31 + i]);
  }
  EXPECT_EQ(cut->whiteCoeff(), image->whiteCoeff());

  // The source itself is never the target; it stays as it was.
  const auto before = std::filesystem::file_size(src);
  // disk.tmp with its extension replaced names the source file, so the write is refused and the
  // folder holds only disk.sif and part.sif.
  const CropResult same = WriteCroppedImage(*image, roi, scratch.path() / "disk.tmp");
  EXPECT_FALSE(same.error.empty());
  EXPECT_EQ(std::filesystem::file_size(src), before);
  EXPECT_EQ(scratch.EntryCount(), 2u);
}

TEST(CropTest, LabImagesAreRefused) {
  ScratchFolder scratch;
  SyntheticScanOptions o;
  o.samples = 20;
  o.lines = 10;
  o.lab = true;
  const auto src = scratch.path() / "lab.sif";
  ASSERT_EQ(SyntheticScan(o).Write(src), SifWriteError::kNone);
  auto image = SpectralImage::Open(src).image;
  ASSERT_TRUE(image);
  const Roi roi = Drawn(*image, 1, 1, 5, 5, kRoiRectangle);
  std::string why;
  // Both crop paths refuse an L*a*b* image, one with the literal reason and the other with
  // kCropLabRefused, and no file is added beside the source.
  EXPECT_FALSE(CropInMemory(*image, roi, &why));
  EXPECT_EQ(why, "Crop function not supported on L*a*b* images.");
  EXPECT_EQ(WriteCroppedImage(*image, roi, scratch.path() / "x.sif").error, kCropLabRefused);
  EXPECT_EQ(scratch.EntryCount(), 1u);
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WhiteCoeffTextTest, TwentyThreeCharacterForm) {
  // The form is a sign or a space, one digit, a point, 14 decimals, E, and a signed four-digit
  // exponent.
  EXPECT_EQ(CoefficientText(1.0), " 1.00000000000000E+0000");
  EXPECT_EQ(CoefficientText(0.95 / 0.9), " 1.05555555555556E+0000");
  EXPECT_EQ(CoefficientText(-0.000123450), "-1.23450000000000E-0004");
  EXPECT_EQ(CoefficientText(12345.0), " 1.23450000000000E+0004");
  EXPECT_EQ(CoefficientText(0.0), " 0.00000000000000E+0000");
  // A comma locale changes nothing.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // The check runs only where that locale is installed, and the earlier locale is restored
  // afterwards.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(CoefficientText(1.5), " 1.50000000000000E+0000");
    std::setlocale(LC_ALL, saved.c_str());
  }
  std::vector<float> c(31);
  for (int i = 0; i < 31; ++i) c[i] = 1.0f + 0.5f * static_cast<float>(i);
  const std::string text = WhiteCoeffText(c);
  ASSERT_EQ(text.size(), 61u * 25);
  for (std::size_t i = 0; i < 61; ++i) EXPECT_EQ(text.substr(i * 25 + 23, 2), "\r\n");
  EXPECT_EQ(text.substr(25, 23), " 1.25000000000000E+0000");  // the mean of the first two
  EXPECT_EQ(text.substr(50, 23), " 1.50000000000000E+0000");
  // Five coefficients give just five lines, with no means in between.
  EXPECT_EQ(WhiteCoeffText(std::vector<float>(5, 2.0f)).size(), 5u * 25);
}

TEST(RefCoeffTest, EveryOtherLineForThirtyOneBands) {
  std::string text;
  for (int i = 0; i < 61; ++i) text += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  std::string error;
  const auto v = ParseRefCoeff(text, 31, error);
  ASSERT_TRUE(v) << error;
  ASSERT_EQ(v->size(), 31u);
  EXPECT_EQ((*v)[0], 0.0f);
  EXPECT_EQ((*v)[1], 2.0f);
  EXPECT_EQ((*v)[30], 60.0f);
  // The last line may lack its line break; a missing line, or a used line that is not a number, refuses.
  EXPECT_TRUE(ParseRefCoeff("1\n2\n3", 3, error));
  // Two lines are too few for three bands, and the message reports how many were found.
  EXPECT_FALSE(ParseRefCoeff("1\n2\n", 3, error));
  EXPECT_NE(error.find("2 lines; 3 are needed"), std::string::npos) << error;
  EXPECT_FALSE(ParseRefCoeff("1\nx\n3\n", 3, error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
  // A value out of float range is refused as well.
  EXPECT_FALSE(ParseRefCoeff("1\n1e999\n3\n", 3, error));
  std::string skippedBad;
  for (int i = 0; i < 61; ++i) skippedBad += (i % 2 ? "junk\n" : "1\n");
  EXPECT_TRUE(ParseRefCoeff(skippedBad, 31, error));  // the 5 nm lines are not read
  // 120 empty lines hold no numbers, so the parse refuses.
  EXPECT_FALSE(ParseRefCoeff(std::string(60 * 2, '\n'), 31, error));
}

TEST(WhiteCalibrationTest, CoefficientMakesTheMeanReadAsTheReference) {
  ScratchFolder scratch;
  // Every pixel reads 0.9 in every band with coefficient 1 (count 1000 against dark 100, white 1100); the
  // image starts with coefficients 0.5.
  auto image = HandMadeImage(10, 6, [](int, int, int) { return std::uint16_t{1000}; });
  ASSERT_TRUE(image->SetWhiteCoeff(TReflVisDati(31, 0.5f)));
  std::string ref;
  for (int i = 0; i < 61; ++i) ref += "0.95\r\n";
  const auto refPath = scratch.Write("refcoeff.ccf", ref);
  const auto out = scratch.path() / "whitecoeff.ccf";
  const Roi roi = Drawn(*image, 2, 1, 6, 4, kRoiRectangle);
  const WhiteCalibrationResult r = RunWhiteCalibration(*image, roi, false, refPath, out);
  ASSERT_TRUE(r.error.empty()) << r.error;
  // The rectangle from (2, 1) to (6, 4) holds 5 x 4 = 20 pixels, none of them in column 0.
  EXPECT_EQ(r.n, 20u);
  EXPECT_FLOAT_EQ(r.mean[0], 0.9f);
  // Coefficient = reference / mean = 0.95 / 0.9; it is stored in the image, so pixel (3, 3) then
  // reads 0.9 x 0.95 / 0.9 = 0.95.
  EXPECT_FLOAT_EQ(r.coefficients[0], 0.95f / 0.9f);
  EXPECT_EQ(image->whiteCoeff()[7], r.coefficients[7]);
  std::vector<float> s(31);
  bool over = false;
  ASSERT_TRUE(image->ReadSpectrum(3, 3, s, over));
  EXPECT_FLOAT_EQ(s[0], 0.95f);
  const std::string text = ReadAll(out);
  EXPECT_EQ(text.size(), 61u * 25);
  // The written file starts with the first coefficient in the 23-character form.
  EXPECT_EQ(text.substr(0, 23), CoefficientText(0.95f / 0.9f));
}

TEST(WhiteCalibrationTest, RefusalsTouchNothing) {
  ScratchFolder scratch;
  // For samples 5 and up, band 4 reads 100, the same as the dark count, so a region there has a
  // mean of zero in band 4.
  auto image = HandMadeImage(10, 6, [](int s, int, int b) { return static_cast<std::uint16_t>(b == 4 && s > 4 ? 100 : 1000); });
  ASSERT_TRUE(image->SetWhiteCoeff(TReflVisDati(31, 0.5f)));
  std::string good;
  for (int i = 0; i < 61; ++i) good += "0.95\n";
  const auto goodPath = scratch.Write("ref.ccf", good);
  // 30 bytes of "0.95\n" make six lines, far fewer than the 61 needed.
  const auto shortPath = scratch.Write("short.ccf", good.substr(0, 30));
  const auto out = scratch.path() / "whitecoeff.ccf";
  struct Case {
    std::filesystem::path ref;
    int s0, s1;
    std::string error;
  };
  // Every refusal must leave the coefficients at 0.5 and write no output file.
  const Case cases[] = {
      {scratch.path() / "missing.ccf", 1, 3, "Cannot open file"},
      {shortPath, 1, 3, "refcoeff.ccf holds 6 lines"},
      {goodPath, 0, 0, "no pixel of the region counts"},  // column 0 only: n = 0
      {goodPath, 5, 8, "zero in band 4"},
  };
  for (const Case& c : cases) {
    const Roi roi = Drawn(*image, c.s0, 1, c.s1, 4, kRoiRectangle);
    const WhiteCalibrationResult r = RunWhiteCalibration(*image, roi, false, c.ref, out);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(image->whiteCoeff(), TReflVisDati(31, 0.5f));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace orv
