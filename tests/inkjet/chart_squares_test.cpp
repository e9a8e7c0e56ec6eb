/*
 * Tests how chart squares are sized, placed from a drag and measured. The margin rule, the
 * drag-to-millimetre scale and the rounding to pixels are checked first. Placement is then checked
 * for calibration and profiling charts with no image attached. Measurement is checked against
 * brute-force sums over each square's inner rectangle, on hand-made spectral and L*a*b* images.
 * The helpers VariedImage and BruteMeanReflectance feed the measuring tests.
 */
#include "inkjet/chart_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inkjet/chart_fixtures.h"
#include "inkjet/inkjet_image_util.h"

namespace orv {
namespace {

// The table follows the smaller side: 2 or less (or not positive) gives 0, 3 or 4 gives 1, and 5
// or more gives 2. The constructor with a null image applies the same rule.
TEST(SquareMargin, FollowsTheSizeOfSmallSquares) {
  struct Case {
    int w, h, margin;
  } cases[] = {{4, 10, 1}, {10, 4, 1}, {3, 3, 1}, {1, 1, 0}, {2, 9, 0}, {5, 5, 2}, {4, 4, 1},
               {0, 7, 0},  {-3, 7, 0}, {40, 5, 2}, {6, 2, 0}, {100, 100, 2}};
  for (const Case& c : cases) EXPECT_EQ(SquareMargin(c.w, c.h), c.margin) << c.w << " x " << c.h;
  EXPECT_EQ(TLevelSquareS(nullptr, 0, 0, 4, 10).margin, 1);
}

// 100 to 299 counts as 200 pixels and 50 to 149 as 100. sx = sqrt(200² + 1) / 100 ≈ 2.000025, so
// both ends of a side are counted.
TEST(MarkingScale, CountsEachSideInclusively) {
  const MarkingScale s = ComputeMarkingScale(100, 50, 299, 149, 100, 50);
  EXPECT_DOUBLE_EQ(s.sx, std::sqrt(200.0 * 200.0 + 1.0) / 100.0);
  EXPECT_DOUBLE_EQ(s.sy, std::sqrt(100.0 * 100.0 + 1.0) / 50.0);
  EXPECT_NEAR(s.sx, 2.000025, 1e-6);
  EXPECT_NEAR(s.sy, 2.0001, 1e-6);
}

// Rounding is half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Overflow saturates at plus
// or minus the int32 maximum, and the negative side also stops at -max rather than at min.
TEST(ScaleToPixels, RoundsHalfToEvenAndSaturates) {
  EXPECT_EQ(ScaleToPixels(2.5, 1.0), 2);
  EXPECT_EQ(ScaleToPixels(3.5, 1.0), 4);
  EXPECT_EQ(ScaleToPixels(-2.5, 1.0), -2);
  EXPECT_EQ(ScaleToPixels(5.0, 0.5), 2);
  EXPECT_EQ(ScaleToPixels(1e300, 10.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(ScaleToPixels(-1e300, 10.0), -std::numeric_limits<std::int32_t>::max());
}

// The drag from (10, 20) to (209, 139) spans 200 x 120 pixels over 100 x 60 mm, so sx and sy are
// just above 2. The 15 x 10 mm levels become 30 x 20 pixels with margin 2, and the masstone at
// (10, 40) mm lands at (30, 100).
TEST(CalibrationMarking, PlacesLevelsAndReferencesFromTheDrag) {
  TPatternProfiles p;
  ASSERT_TRUE(p.LoadFromText(test::CalibrationXml(4)).ok());
  const auto sq = PlaceCalibrationSquares(p, nullptr, 10, 20, 209, 139);
  ASSERT_TRUE(sq);
  const double sx = std::sqrt(200.0 * 200.0 + 1.0) / 100.0, sy = std::sqrt(120.0 * 120.0 + 1.0) / 60.0;
  EXPECT_DOUBLE_EQ(sq->scale.sx, sx);
  EXPECT_DOUBLE_EQ(sq->scale.sy, sy);
  ASSERT_EQ(sq->levels.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const TLevelSquareS& s = sq->levels[static_cast<std::size_t>(i)];
    EXPECT_EQ(s.left, 10 + std::lround((10 + 20 * i) * sx)) << i;
    EXPECT_EQ(s.top, 20 + std::lround(5 * sy)) << i;
    EXPECT_EQ(s.width, 30);
    EXPECT_EQ(s.height, 20);
    EXPECT_EQ(s.margin, 2);
    EXPECT_EQ(s.levelValue, p.levels.fields[static_cast<std::size_t>(i)].CV);
  }
  ASSERT_TRUE(sq->masstone && sq->background);
  EXPECT_EQ(sq->masstone->left, 10 + 20);
  EXPECT_EQ(sq->masstone->top, 20 + 80);
  EXPECT_EQ(sq->masstone->width, 40);
  EXPECT_EQ(sq->background->left, 10 + 80);
  // Dragging up or to the left of the start places nothing (the previous squares stay).
  EXPECT_FALSE(PlaceCalibrationSquares(p, nullptr, 10, 20, 10, 139));
  EXPECT_FALSE(PlaceCalibrationSquares(p, nullptr, 10, 20, 209, 19));
}

// In a 2 x 3 grid, patch index 5 is row 1, column 2. By the fixture it sits at X = 2.5 + 12.5 · 2
// = 27.5 mm and Y = 3 + 10 · 1 = 13 mm.
TEST(ProfilingMarking, PatchesCarryRowAndColumn) {
  TPatternProfilesT p;
  ASSERT_TRUE(p.LoadFromText(test::ProfilingXml(2, 3)).ok());
  const auto sq = PlacePatchSquares(p, nullptr, 0, 0, 160, 128);
  ASSERT_TRUE(sq);
  ASSERT_EQ(sq->patches.size(), 6u);
  const TLevelSquareS& s = sq->patches[5];
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.column, 2);
  EXPECT_EQ(s.left, ScaleToPixels(27.5, sq->scale.sx));
  EXPECT_EQ(s.top, ScaleToPixels(13.0, sq->scale.sy));
  EXPECT_EQ(s.width, ScaleToPixels(10.0, sq->scale.sx));
}

// Counts 100 + (7 s + 3 l + b) % 900: reflectance (count - 100) / 1000, different in every pixel and band.
std::unique_ptr<SpectralImage> VariedImage(int bands = 31) {
  return test::HandMadeImage(
      40, 30, [](int s, int l, int b) { return static_cast<std::uint16_t>(100 + (7 * s + 3 * l + b * 11) % 900); },
      0.0f, 0.0f, bands);
}

// The reference means, pixel by pixel over the sampled rectangle.
double BruteMeanReflectance(const SpectralImage& im, const TLevelSquareS& s, int first, int last) {
  // The inner bounds are inclusive and are walked in 64 bits. Pixels with x or y at 0 or below are
  // skipped, so the first row and column never count. Each pixel contributes its band mean, and an
  // empty rectangle gives 0.
  double sum = 0.0;
  int n = 0;
  std::vector<float> r(static_cast<std::size_t>(im.bands()));
  for (std::int64_t y = s.innerTop(); y <= s.innerBottom(); ++y)
    for (std::int64_t x = s.innerLeft(); x <= s.innerRight(); ++x) {
      if (x <= 0 || y <= 0 || x >= im.samples() || y >= im.lines()) continue;
      bool over = false;
      EXPECT_TRUE(im.ReadSpectrum(static_cast<int>(x), static_cast<int>(y), r, over));
      double p = 0.0;
      for (int b = first; b <= last; ++b) p += r[static_cast<std::size_t>(b)];
      sum += p / (last - first + 1);
      ++n;
    }
  return n ? sum / n : 0.0;
}

// Worked cases: (5, 6, 10 x 8) with margin 2 gives inner 7..12 x 8..11, which is 24 pixels. (36,
// 26, 10 x 10) gives inner 38..43 x 28..33, clipped to the 40 x 30 image at 2 x 2. A left near the
// int limit still gives no samples.
TEST(MeasuringSquare, SamplesOnlyTheInnerRectangleInsideTheImage) {
  const auto im = VariedImage();
  struct Case {
    int left, top, w, h;
    std::int64_t count;
  } cases[] = {
      {5, 6, 10, 8, 6 * 4},  // margin 2
      {-1, -1, 4, 4, 1},     // margin 1: inner 0..1, row and column 0 left out
      {0, 0, 1, 1, 0},       // the first pixel is never sampled
      {7, 9, 1, 1, 1},       // margin 0: its single pixel
      {36, 26, 10, 10, 2 * 2},
      {40, 5, 5, 5, 0},  // beyond the last column
      {5, 30, 5, 5, 0},
      {2147483000, 5, 1000, 5, 0},
  };
  const ColorimetryTables tables;
  for (const Case& c : cases) {
    TLevelSquareS s(im.get(), c.left, c.top, c.w, c.h);
    EXPECT_EQ(s.SampledCount(), c.count) << c.left << "," << c.top;
    const float r = s.MeanReflectance(0, 30);
    EXPECT_FLOAT_EQ(r, static_cast<float>(BruteMeanReflectance(*im, s, 0, 30))) << c.left << "," << c.top;
    // With no samples, every mean is 0 and the spectrum is 31 zeros.
    if (c.count == 0) {
      EXPECT_EQ(r, 0.0f);
      EXPECT_EQ(s.MeanLightness(tables), 0.0f);
      const SpectrumLab m = s.MeanSpectrumLab(tables);
      EXPECT_EQ(m.lab.L, 0.0f);
      EXPECT_EQ(m.spectrum, std::vector<float>(31, 0.0f));
    }
  }
}

// Bands are clamped to the image: -5..500 behaves like 0..30, and 31..40 lies fully outside and
// gives 0. Per-band results cover only the clamped range, so 15..55 gives 16 values.
TEST(MeasuringSquare, ReflectanceBandsAreLimitedToThoseOfTheImage) {
  const auto im = VariedImage(31);
  TLevelSquareS s(im.get(), 3, 4, 12, 9);
  EXPECT_EQ(s.MeanReflectance(-5, 500), s.MeanReflectance(0, 30));
  EXPECT_FLOAT_EQ(s.MeanReflectance(10, 20), static_cast<float>(BruteMeanReflectance(*im, s, 10, 20)));
  EXPECT_EQ(s.MeanReflectance(31, 40), 0.0f);
  const std::vector<float> per = s.MeanReflectancePerBand(15, 55);
  ASSERT_EQ(per.size(), 16u);  // bands 15 .. 30
  for (int c = 15; c <= 30; ++c) EXPECT_EQ(per[static_cast<std::size_t>(c - 15)], s.MeanReflectance(c, c)) << c;
  // At most band 120 on a 151-band image.
  const auto wide = VariedImage(151);
  TLevelSquareS w(wide.get(), 3, 4, 12, 9);
  EXPECT_EQ(w.MeanReflectance(100, 150), w.MeanReflectance(100, 120));
}

// Margin 2 on (5, 6, 10 x 8) gives the inner 7..12 x 8..11 that the loops walk. MeanLightness also
// stores its result in mean. MeanLab averages per-pixel colours, while MeanSpectrumLab converts
// the averaged spectrum.
TEST(MeasuringSquare, MeansOfColour) {
  const auto im = VariedImage();
  const ColorimetryTables tables;
  TLevelSquareS s(im.get(), 5, 6, 10, 8);
  double L = 0.0, a = 0.0, b = 0.0;
  std::vector<double> spectrum(31, 0.0);
  int n = 0;
  std::vector<float> r(31);
  for (int y = 8; y <= 11; ++y)
    for (int x = 7; x <= 12; ++x) {
      bool over = false;
      ASSERT_TRUE(im->ReadSpectrum(x, y, r, over));
      const ColourSample c = GetLabValueS(r, im->bandTable(), false, tables);
      L += c.L;
      a += c.a;
      b += c.b;
      for (int k = 0; k < 31; ++k) spectrum[static_cast<std::size_t>(k)] += r[static_cast<std::size_t>(k)];
      ++n;
    }
  EXPECT_FLOAT_EQ(s.MeanLightness(tables), static_cast<float>(L / n));
  EXPECT_EQ(s.mean, s.MeanLightness(tables));
  const LabTriple m = s.MeanLab(tables);
  EXPECT_FLOAT_EQ(m.L, static_cast<float>(L / n));
  EXPECT_FLOAT_EQ(m.a, static_cast<float>(a / n));
  EXPECT_FLOAT_EQ(m.b, static_cast<float>(b / n));
  // The colour of the mean spectrum, not the mean of the colours.
  const SpectrumLab sl = s.MeanSpectrumLab(tables);
  std::vector<float> mean(31);
  for (int k = 0; k < 31; ++k) mean[static_cast<std::size_t>(k)] = static_cast<float>(spectrum[static_cast<std::size_t>(k)] / n);
  ASSERT_EQ(sl.spectrum.size(), 31u);
  for (int k = 0; k < 31; ++k) EXPECT_FLOAT_EQ(sl.spectrum[static_cast<std::size_t>(k)], mean[static_cast<std::size_t>(k)]);
  const ColourSample c = GetLabValueS(sl.spectrum, im->bandTable(), false, tables);
  EXPECT_EQ(sl.lab.L, c.L);
  EXPECT_EQ(sl.lab.a, c.a);
  EXPECT_EQ(sl.lab.b, c.b);
  EXPECT_GT(c.L, 1.0f);
}

// The inner 2..3 square gives L = mean(s + l) = 5, a = mean(s) - 10 = -7.5 and b = 5 - mean(l) =
// 2.5. An L*a*b* image has no reflectance, so its mean is 0 and its per-band list is empty.
TEST(MeasuringSquare, LabImagesAverageTheStoredValues) {
  const auto im = test::HandMadeLabImage(20, 20, [](int s, int l) {
    return LabTriple{static_cast<float>(s + l), static_cast<float>(s) - 10.0f, 5.0f - static_cast<float>(l)};
  });
  ASSERT_TRUE(im);
  const ColorimetryTables tables;
  TLevelSquareS s(im.get(), 0, 0, 6, 6);  // inner 2..3 both ways
  EXPECT_FLOAT_EQ(s.MeanLightness(tables), 5.0f);
  const LabTriple m = s.MeanSpectrumLab(tables).lab;
  EXPECT_FLOAT_EQ(m.L, 5.0f);
  EXPECT_FLOAT_EQ(m.a, -7.5f);
  EXPECT_FLOAT_EQ(m.b, 2.5f);
  EXPECT_EQ(s.MeanReflectance(0, 2), 0.0f);
  EXPECT_TRUE(s.MeanReflectancePerBand(0, 2).empty());
}

}  // namespace
}  // namespace orv
