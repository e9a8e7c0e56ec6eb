/*
 * Tests the single-wavelength tools. WeightsFor picks a band's colour from its wavelength.
 * ExtractBand takes one band plane, with its dark and white rows, out of a SpectralImage.
 * SingleWaveText, RenderBand and EncodeBandBitmap turn that band into a text table, a coloured
 * picture or an 8-bit grey bitmap. SaveBandBitmaps writes one bitmap per chosen band, names each
 * after its wavelength, and asks through a callback before replacing an existing file. Lab images
 * are refused by both ExtractBand and SaveBandBitmaps.
 */
#include "image/single_band.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "colour/colour_test_util.h"
#include "image/lab_sif_util.h"
#include "image/roi_test_util.h"
#include "sif/spectral_image.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::HandMadeImage;
using test::ScratchFolder;

// Little-endian 32-bit read, used for the bitmap header fields.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

TEST(SingleBandTest, Weights) {
  struct Case {
    float nm;
    bool colour;
    int blue, green, red;
  } cases[] = {
      {550.0f, true, 0, 255, 0},     {500.0f, true, 127, 127, 0},   {480.0f, true, 178, 76, 0},
      {400.0f, true, 127, 0, 0},     {750.0f, true, 255, 255, 255}, {550.0f, false, 255, 255, 255},
      {350.0f, true, 255, 255, 255}, {300.0f, true, 255, 255, 255}, {351.0f, true, 2, 0, 0},
  };
  // Weights are blue, green, red. 350 nm and below, 750 nm, and colour off all give white, while
  // 351 nm already gives a faint blue of 2.
  for (const Case& c : cases) {
    const BandWeights w = WeightsFor(c.nm, c.colour);
    EXPECT_EQ(w.blue, c.blue) << c.nm;
    EXPECT_EQ(w.green, c.green) << c.nm;
    EXPECT_EQ(w.red, c.red) << c.nm;
  }
}

TEST(SingleBandTest, NamesAndTitles) {
  EXPECT_EQ(SingleBandHeaderName("hand", 450.0f), "hand 450.0");
  // 405.5 is written with two decimals and a trailing space, 450.0 with one decimal.
  EXPECT_EQ(SingleBandHeaderName("ab", 405.5f), "ab 405.50 ");
  // The title uses text that follows the closing bracket, otherwise the bracketed name, with
  // leading spaces dropped, plus the wavelength to two decimals.
  EXPECT_EQ(SingleBandTitle("Image [scan.sif]", 450.0f), "scan.sif (450.00nm)");
  EXPECT_EQ(SingleBandTitle("[ scan.sif] x", 450.0f), "x (450.00nm)");
  EXPECT_EQ(SingleBandTitle("  plain", 712.25f), "plain (712.25nm)");
}

// 3 columns, 2 lines; dark 100, white 1100 in every column.
TEST(SingleBandTest, ValuesAndTextFile) {
  const std::uint16_t counts[2][3] = {{600, 100, 2100}, {1100, 0, 223}};
  // Only band 5 (450 nm) carries the counts. Reflectance is (c - 100) / 1000, so 2100 gives 2.0.
  auto image = HandMadeImage(3, 2, [&](int s, int l, int b) { return b == 5 ? counts[l][s] : 0; });
  std::string error;
  const auto band = ExtractBand(*image, 5, &error);
  ASSERT_TRUE(band) << error;
  EXPECT_FLOAT_EQ(band->wavelength, 450.0f);
  EXPECT_FLOAT_EQ(band->Value(2, 0), 2.0f);  // unlimited
  // One row per sample, each holding one value per line. Sample 0 reads 0.50 and 1.00. Sample 1's
  // counts 100 and 0 give 0 and -0.1, both written "0". Sample 2 gives 2.00, and 223 gives 0.123,
  // written 0.12.
  EXPECT_EQ(SingleWaveText(*band),
            "wavelength=\t450.00\r\n"
            "2\t3\r\n"
            "0.50\t1.00\t\r\n"
            "0\t0\t\r\n"
            "2.00\t0.12\t\r\n");
}

TEST(SingleBandTest, PictureIsWiderAndNormalizes) {
  // Band 15 reflectance is (s + 100 l) / 1000, highest at s = 399, l = 1 with 0.499.
  auto image = HandMadeImage(400, 2, [](int s, int l, int) { return static_cast<std::uint16_t>(100 + s + l * 100); });
  const auto band = ExtractBand(*image, 15);
  ASSERT_TRUE(band);
  const BandPicture plain = RenderBand(*band, WeightsFor(550.0f, true), false);
  // The picture is 404 wide for 400 samples (and 8 for 5); the extra columns stay black.
  EXPECT_EQ(plain.width, 404);
  EXPECT_EQ(plain.height, 2);
  EXPECT_FLOAT_EQ(plain.max, 0.499f);
  const auto px = [](const BandPicture& p, int s, int l, int c) { return p.pixels[(l * p.width + s) * 3 + c]; };
  EXPECT_EQ(px(plain, 399, 1, 1), 127);  // 255 * 0.499
  EXPECT_EQ(px(plain, 399, 1, 0), 0);
  // Normalizing scales by the maximum, so the brightest pixel reaches 255 while reflectance 0 at
  // (0, 0) stays 0.
  const BandPicture norm = RenderBand(*band, WeightsFor(550.0f, true), true);
  EXPECT_EQ(px(norm, 399, 1, 1), 255);
  EXPECT_EQ(px(norm, 0, 0, 1), 0);
  for (int s = 400; s < 404; ++s)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px(norm, s, 1, c), 0);
  // Counts of 50 lie below the dark 100, and zero weights leave every byte 0 even when
  // normalizing.
  auto black = HandMadeImage(5, 1, [](int, int, int) { return std::uint16_t{50}; });
  const BandPicture none = RenderBand(*ExtractBand(*black, 0), BandWeights{}, true);
  EXPECT_EQ(none.width, 8);
  for (auto b : none.pixels) EXPECT_EQ(b, 0);
}

// The same scan is written once in memory and once on disk; bands 0, 17 and 30 must give equal
// planes, dark and white rows, and text.
TEST(SingleBandTest, FileBackedBandMatchesMemory) {
  ScratchFolder scratch;
  SyntheticScanOptions o;
  o.samples = 13;
  o.lines = 7;
  o.bands = 31;
  ASSERT_EQ(SyntheticScan(o).Write(scratch.path() / "m.sif"), SifWriteError::kNone);
  o.onDisk = true;
  ASSERT_EQ(SyntheticScan(o).Write(scratch.path() / "d.sif"), SifWriteError::kNone);
  auto mem = SpectralImage::Open(scratch.path() / "m.sif").image;
  auto disk = SpectralImage::Open(scratch.path() / "d.sif").image;
  ASSERT_TRUE(mem && disk && disk->onDisk() && !mem->onDisk());
  for (int b : {0, 17, 30}) {
    const auto a = ExtractBand(*mem, b), d = ExtractBand(*disk, b);
    ASSERT_TRUE(a && d);
    EXPECT_EQ(a->plane, d->plane);
    EXPECT_EQ(a->dark, d->dark);
    EXPECT_EQ(a->white, d->white);
    EXPECT_EQ(SingleWaveText(*a), SingleWaveText(*d));
  }
  // 31 and -1 lie outside the 31 bands.
  EXPECT_FALSE(ExtractBand(*mem, 31));
  EXPECT_FALSE(ExtractBand(*mem, -1));
}

TEST(SingleBandTest, LabImageRefused) {
  ScratchFolder scratch;
  const auto bytes = test::LabSifBytes({.lines = 3, .samples = 4});
  const auto path = scratch.path() / "lab.sif";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto image = SpectralImage::Open(path).image;
  ASSERT_TRUE(image && image->isLab());
  std::string error;
  EXPECT_FALSE(ExtractBand(*image, 0, &error));
  EXPECT_EQ(error, kSingleBandLabRefused);
  // The refusal writes nothing, so x0.bmp never appears.
  const auto r = SaveBandBitmaps(*image, scratch.path() / "x.bmp", {0}, nullptr);
  EXPECT_EQ(r.error, kSingleBandLabRefused);
  EXPECT_TRUE(r.written.empty());
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "x0.bmp"));
}

TEST(SingleBandTest, GreyBitmapsSizeNamesAndOverwrite) {
  ScratchFolder scratch;
  // Band 0 counts 100 + (s + l) % 1200 give reflectance (s + l) / 1000, at most 0.7 here. Bands 1
  // and 2 are a flat 0.5.
  auto image = HandMadeImage(401, 301, [](int s, int l, int b) {
    return static_cast<std::uint16_t>(b == 0 ? 100 + (s + l) % 1200 : 600);
  }, 0.0f, 0.0f, 3);
  const auto chosen = scratch.path() / "scan.bmp";
  // The file name is the chosen stem plus the wavelength's whole part: 450.7 gives 450 and 999.99
  // gives 999. Dots inside the stem stay.
  EXPECT_EQ(BandBitmapPath(chosen, 450.7f), scratch.path() / "scan450.bmp");
  EXPECT_EQ(BandBitmapPath(scratch.path() / "a.b.bmp", 999.99f), scratch.path() / "a.b999.bmp");

  std::vector<std::string> questions;
  // No file exists yet, so the callback is never asked. Bands are written in ascending order,
  // scan400 first.
  auto r = SaveBandBitmaps(*image, chosen, {1, 0}, [&](const std::string& q) {
    questions.push_back(q);
    return false;
  });
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.written.size(), 2u);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(r.written[0], scratch.path() / "scan400.bmp");
  std::ifstream in(r.written[0], std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(b.size(), 1078u);
  EXPECT_EQ(U32(b, 18), 402u);  // 401 + 1
  EXPECT_EQ(U32(b, 22), 302u);  // 301 + 1
  EXPECT_EQ(b[28], 8);
  // Pixel data start at 1078, the 54 header bytes plus a 256-entry palette of 4 bytes each.
  EXPECT_EQ(U32(b, 10), 1078u);
  // Each stored row is 404 bytes, 402 rounded up to a multiple of 4, and there are 302 rows.
  EXPECT_EQ(b.size(), 1078u + 404u * 302u);
  // Palette entry 77 holds grey 77 in its blue and red bytes.
  EXPECT_EQ(b[54 + 4 * 77], 77);
  EXPECT_EQ(b[54 + 4 * 77 + 2], 77);
  // Top line is the last row stored; pixel (s, 0) = truncate(255 * min(1, s / 1000)).
  const std::size_t top = 1078 + 404u * 301;
  EXPECT_EQ(b[top + 0], 0);
  // 350 / 1000 * 255 = 89.25, truncated to 89.
  EXPECT_EQ(b[top + 350], 89);
  EXPECT_EQ(b[top + 401], 0);  // beyond the image
  const std::size_t line1 = 1078 + 404u * 300;
  EXPECT_EQ(b[line1 + 399], 102);  // 400 / 1000
  EXPECT_EQ(b[1078], 0);  // padding line at the bottom

  // scan400 now exists and the callback declines, so band 0 is skipped and only band 2 (420 nm) is
  // written.
  r = SaveBandBitmaps(*image, chosen, {0, 2}, [&](const std::string& q) {
    questions.push_back(q);
    return false;
  });
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(questions, std::vector<std::string>{"File scan400.bmp exists! Overwrite?"});
  EXPECT_EQ(r.skipped, std::vector<int>{0});
  ASSERT_EQ(r.written.size(), 1u);
  EXPECT_EQ(r.written[0], scratch.path() / "scan420.bmp");

  // Band 3 lies beyond the image's 3 bands: an error comes back and the written list stays empty.
  const auto bad = SaveBandBitmaps(*image, chosen, {0, 3}, nullptr);
  EXPECT_FALSE(bad.error.empty());
  EXPECT_TRUE(bad.written.empty());
}

// Bands at 450.2 and 450.7 nm share one file name: the second asks before it replaces the first.
TEST(SingleBandTest, BandsSharingANameAsk) {
  ScratchFolder scratch;
  SyntheticScanOptions o;
  o.samples = 6;
  o.lines = 5;
  o.bands = 4;
  o.firstNm = 450.2f;
  o.stepNm = 0.5f;
  ASSERT_EQ(SyntheticScan(o).Write(scratch.path() / "s.sif"), SifWriteError::kNone);
  auto image = SpectralImage::Open(scratch.path() / "s.sif").image;
  ASSERT_TRUE(image);
  const auto chosen = scratch.path() / "scan.bmp";
  // Each round first removes scan450.bmp, so band 0 writes it without asking and band 1 then finds
  // it.
  for (bool yes : {false, true}) {
    std::filesystem::remove(scratch.path() / "scan450.bmp");
    std::vector<std::string> questions;
    const auto r = SaveBandBitmaps(*image, chosen, {1, 0}, [&](const std::string& q) {
      questions.push_back(q);
      return yes;
    });
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(questions, std::vector<std::string>{"File scan450.bmp exists! Overwrite?"});
    EXPECT_EQ(r.written.size(), yes ? 2u : 1u);
    EXPECT_EQ(r.skipped, yes ? std::vector<int>{} : std::vector<int>{1});
    std::ifstream in(scratch.path() / "scan450.bmp", std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // Declining keeps band 0's bitmap; accepting replaces it with band 1's.
    EXPECT_EQ(b, *EncodeBandBitmap(*ExtractBand(*image, yes ? 1 : 0)));
  }
}

}  // namespace
}  // namespace orv
