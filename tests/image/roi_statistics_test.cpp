#include "image/roi_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "colour/colorimetry.h"
#include "colour/colour_test_util.h"
#include "image/roi_test_util.h"
#include "sif/reflectance.h"
#include "sif/synthetic_scan.h"

namespace orv {
namespace {

using test::HandMadeImage;

class RoiStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tables_.LoadObserverFile(std::string(ORVALEN_DATA_DIR) + "/CIE1964.tv");
    tables_.LoadIlluminantFile(std::string(ORVALEN_DATA_DIR) + "/illuminantD65.lpd");
    SetReflectanceLimit(kDefaultReflectanceLimit);
  }
  void TearDown() override { SetReflectanceLimit(kDefaultReflectanceLimit); }
  ColorimetryTables tables_;
};

TEST_F(RoiStatisticsTest, LargeOneShotAtThreeThreeLeavesColumnZeroOut) {
  // Column s reads (100 + 10 s) counts -> reflectance 0.01 s in every band.
  const auto image = HandMadeImage(40, 30, [](int s, int, int) { return static_cast<std::uint16_t>(100 + 10 * s); });
  ASSERT_TRUE(image);
  const auto g = RoiGeometryOf(*image);
  const auto roi = OneShotRoi(g, 3, 3, 8, false);
  ASSERT_TRUE(roi);
  EXPECT_EQ(roi->MaskPixels(), 144u);
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, *roi, {}, tables_, st));
  EXPECT_EQ(st.n, 132u);
  // Columns 1..11 count, mean reflectance 0.06.
  ASSERT_EQ(st.mean.size(), 31u);
  for (float v : st.mean) EXPECT_NEAR(v, 0.06f, 1e-6f);

  const auto large = OneShotRoi(g, 20, 20, 8, false);
  ASSERT_TRUE(EvaluateRoi(*image, *large, {}, tables_, st));
  EXPECT_EQ(st.n, 289u);
}

TEST_F(RoiStatisticsTest, EllipseMeanIsOverItsMaskOnly) {
  // Pixel (s, l) reads (s + 10 l) / 1000; a 4 x 4 ellipse at (4, 2) averages its 12 inside pixels.
  const auto image =
      HandMadeImage(20, 10, [](int s, int l, int) { return static_cast<std::uint16_t>(100 + s + 10 * l); });
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 4, 2, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, g, 7, 5));
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {.colour = false}, tables_, st));
  EXPECT_EQ(st.n, 12u);
  double sum = 0;
  for (int s = 4; s <= 7; ++s)
    for (int l = 2; l <= 5; ++l) {
      const bool corner = (s == 4 || s == 7) && (l == 2 || l == 5);
      if (!corner) sum += Reflectance(static_cast<std::uint16_t>(100 + s + 10 * l), 100, 1100, 1.0f);
    }
  EXPECT_FLOAT_EQ(st.mean[0], static_cast<float>(sum / 12));
  EXPECT_FALSE(st.hasColour);
}

TEST_F(RoiStatisticsTest, OverRangePixelsCountOnlyWithEdgeIncluded) {
  // Pixels of line 1 read 1.2 (over the limit 1.0), the others 0.5.
  const auto image =
      HandMadeImage(10, 4, [](int, int l, int) { return static_cast<std::uint16_t>(l == 1 ? 1300 : 600); });
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 2, 0, kRoiRectangle);
  ASSERT_TRUE(ReleaseRoi(roi, g, 4, 3));  // 3 x 4 pixels, 3 over range
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables_, st));
  EXPECT_EQ(st.n, 9u);
  EXPECT_NEAR(st.mean[5], 0.5f, 1e-6f);
  ASSERT_TRUE(EvaluateRoi(*image, roi, {.edgeIncluded = true}, tables_, st));
  EXPECT_EQ(st.n, 12u);
  EXPECT_NEAR(st.mean[5], (9 * 0.5 + 3 * 1.2) / 12, 1e-6);
  // A higher limit takes them in without the option.
  SetReflectanceLimit(1.5f);
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables_, st));
  EXPECT_EQ(st.n, 12u);
}

TEST_F(RoiStatisticsTest, NothingToReportWhenNoPixelCounts) {
  const auto image = HandMadeImage(10, 4, [](int, int, int) { return std::uint16_t{1300}; });
  const auto g = RoiGeometryOf(*image);
  for (auto [s0, s1] : {std::pair{2, 5}, std::pair{0, 0}}) {  // all over range; only column 0
    Roi roi = BeginRoi(g, s0, 0, kRoiRectangle);
    ASSERT_TRUE(ReleaseRoi(roi, g, s1, 3));
    RoiStatistics st;
    ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables_, st));
    EXPECT_EQ(st.n, 0u);
    EXPECT_TRUE(st.mean.empty());
    EXPECT_FALSE(st.hasColour);
  }
}

TEST_F(RoiStatisticsTest, ColourIsThatOfTheMeanSpectrumWithSpreadAboutIt) {
  // Two materials side by side: columns 1..3 a reddish spectrum, 4..6 a bluish one.
  auto counts = [](int s, int, int b) {
    const bool red = s < 4;
    const int v = red ? 150 + 25 * b : 900 - 25 * b;
    return static_cast<std::uint16_t>(v);
  };
  const auto image = HandMadeImage(8, 3, counts);
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 1, 0, kRoiRectangle);
  ASSERT_TRUE(ReleaseRoi(roi, g, 6, 2));
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {.points = true}, tables_, st));
  ASSERT_EQ(st.n, 18u);
  ASSERT_TRUE(st.hasColour);
  const ColourSample ofMean = GetLabValueS(st.mean, image->bandTable(), true, tables_);
  EXPECT_EQ(st.colour.L, ofMean.L);
  EXPECT_EQ(st.colour.a, ofMean.a);

  std::vector<float> spectrum(31);
  bool over = false;
  ASSERT_TRUE(image->ReadSpectrum(1, 0, spectrum, over));
  const ColourSample red = GetLabValueS(spectrum, image->bandTable(), true, tables_);
  ASSERT_TRUE(image->ReadSpectrum(6, 0, spectrum, over));
  const ColourSample blue = GetLabValueS(spectrum, image->bandTable(), true, tables_);
  EXPECT_DOUBLE_EQ(st.minimum[1], std::min(red.a, blue.a));
  EXPECT_DOUBLE_EQ(st.maximum[1], std::max(red.a, blue.a));
  EXPECT_DOUBLE_EQ(st.minimum[2], std::min(red.b, blue.b));
  EXPECT_DOUBLE_EQ(st.maximum[0], std::max(red.L, blue.L));
  // Spread about the colour of the mean spectrum: |mean of squares - (value of the mean)^2|.
  const double sq = (double(red.a) * red.a + double(blue.a) * blue.a) / 2;
  EXPECT_NEAR(st.stdDev[1], std::sqrt(std::fabs(sq - double(st.colour.a) * st.colour.a)), 1e-9);

  // Points in evaluation order: x outer, y inner.
  ASSERT_EQ(st.points.size(), 18u);
  EXPECT_EQ(st.points[0].a, red.a);
  EXPECT_EQ(st.points[8].a, red.a);
  EXPECT_EQ(st.points[9].a, blue.a);
  EXPECT_EQ(st.points[0].z, red.L - 50.0f);

  // Without points the pixels' display colours are not made; the statistics are the same to the bit.
  RoiStatistics plain;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables_, plain));
  EXPECT_TRUE(plain.points.empty());
  EXPECT_EQ(plain.minimum, st.minimum);
  EXPECT_EQ(plain.maximum, st.maximum);
  EXPECT_EQ(plain.stdDev, st.stdDev);
  EXPECT_EQ(plain.colour.colour, st.colour.colour);
}

TEST_F(RoiStatisticsTest, UniformRegionHasEqualMinimumAndMaximumAndNoSpread) {
  const auto image = HandMadeImage(8, 3, [](int, int, int b) { return static_cast<std::uint16_t>(300 + 10 * b); });
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 2, 0, kRoiRectangle);
  ASSERT_TRUE(ReleaseRoi(roi, g, 5, 2));
  RoiStatistics st;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {}, tables_, st));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(st.minimum[k], st.maximum[k]);
    EXPECT_LT(st.stdDev[k], 1e-2);
  }
  EXPECT_LT(st.colour.a, 100.0f);
}

TEST_F(RoiStatisticsTest, SameResultForAnyThreadCount) {
  // 150 columns: five blocks, the last one short; an ellipse so the blocks hold different counts.
  auto counts = [](int s, int l, int b) { return static_cast<std::uint16_t>(150 + (s * 37 + l * 11 + b * 5) % 900); };
  const auto image = HandMadeImage(160, 40, counts);
  const auto g = RoiGeometryOf(*image);
  Roi roi = BeginRoi(g, 0, 3, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, g, 149, 38));
  RoiStatistics one;
  ASSERT_TRUE(EvaluateRoi(*image, roi, {.points = true, .threads = 1}, tables_, one));
  ASSERT_GT(one.n, 1000u);
  for (unsigned t : {2u, 3u, 8u, 0u}) {
    RoiStatistics many;
    ASSERT_TRUE(EvaluateRoi(*image, roi, {.points = true, .threads = t}, tables_, many));
    EXPECT_EQ(many.n, one.n) << t;
    EXPECT_EQ(many.mean, one.mean) << t;
    EXPECT_EQ(many.stdDev, one.stdDev) << t;
    EXPECT_EQ(many.minimum, one.minimum) << t;
    EXPECT_EQ(many.maximum, one.maximum) << t;
    ASSERT_EQ(many.points.size(), one.points.size());
    for (std::size_t i = 0; i < one.points.size(); i += 97) EXPECT_EQ(many.points[i].a, one.points[i].a) << i;
  }
  // The points still come x outer, y inner: the first ones are those of column 1 from the top down.
  std::vector<float> spectrum(31);
  bool over = false;
  int y = roi.y0;
  while (roi.mask[static_cast<std::size_t>(y - roi.y0) * roi.width + 1] != 1) ++y;
  ASSERT_TRUE(image->ReadSpectrum(1, y, spectrum, over));
  EXPECT_EQ(one.points[0].a, GetLabValueS(spectrum, image->bandTable(), true, tables_).a);
}

TEST_F(RoiStatisticsTest, InMemoryImageGivesTheBitsOfThePixelReader) {
  // The same scan in memory (counts copied a block of columns at a time) and file-backed (every pixel through
  // the pixel reader): an ellipse touching column 0, over-range pixels left out and counted, one and two
  // threads, with and without points; and an L*a*b* scan both ways.
  test::ScratchFolder scratch;
  for (const bool lab : {false, true}) {
    SCOPED_TRACE(lab ? "L*a*b*" : "counts");
    SyntheticScanOptions o;
    o.samples = 150;  // five blocks, the last one short
    o.lines = 45;
    o.lab = lab;
    const auto memoryFile = scratch.path() / (lab ? "lm.sif" : "m.sif");
    ASSERT_EQ(SyntheticScan(o).Write(memoryFile), SifWriteError::kNone);
    o.onDisk = true;
    const auto diskFile = scratch.path() / (lab ? "ld.sif" : "d.sif");
    ASSERT_EQ(SyntheticScan(o).Write(diskFile), SifWriteError::kNone);
    const auto memory = SpectralImage::Open(memoryFile).image;
    const auto disk = SpectralImage::Open(diskFile).image;
    ASSERT_TRUE(memory && disk && disk->onDisk() && !memory->onDisk());
    ASSERT_EQ(memory->CountsInMemory() != nullptr, !lab);
    // A limit that some of the scan's pixels exceed.
    if (!lab) SetReflectanceLimit(0.9f);
    const auto g = RoiGeometryOf(*memory);
    Roi roi = BeginRoi(g, 0, 1, kRoiEllipse);
    ASSERT_TRUE(ReleaseRoi(roi, g, 141, 43));
    for (const bool edge : {false, true})
      for (const bool points : {false, true})
        for (const unsigned threads : {1u, 2u}) {
          SCOPED_TRACE(testing::Message() << edge << points << threads);
          const RoiEvaluationOptions opt{.edgeIncluded = edge, .points = points, .threads = threads};
          RoiStatistics a, b;
          ASSERT_TRUE(EvaluateRoi(*memory, roi, opt, tables_, a));
          ASSERT_TRUE(EvaluateRoi(*disk, roi, opt, tables_, b));
          ASSERT_GT(a.n, 1000u);
          EXPECT_EQ(a.n, b.n);
          EXPECT_EQ(a.mean, b.mean);
          EXPECT_EQ(a.stdDev, b.stdDev);
          EXPECT_EQ(a.minimum, b.minimum);
          EXPECT_EQ(a.maximum, b.maximum);
          EXPECT_EQ(a.colour.L, b.colour.L);
          EXPECT_EQ(a.colour.a, b.colour.a);
          EXPECT_EQ(a.colour.b, b.colour.b);
          EXPECT_EQ(a.colour.colour, b.colour.colour);
          ASSERT_EQ(a.points.size(), b.points.size());
          for (std::size_t i = 0; i < a.points.size(); ++i) {
            ASSERT_EQ(a.points[i].a, b.points[i].a) << i;
            ASSERT_EQ(a.points[i].b, b.points[i].b) << i;
            ASSERT_EQ(a.points[i].z, b.points[i].z) << i;
            ASSERT_EQ(a.points[i].colour, b.points[i].colour) << i;
          }
        }
    if (!lab) {
      // Some pixels of the region were over the limit.
      RoiStatistics without, with;
      ASSERT_TRUE(EvaluateRoi(*memory, roi, {}, tables_, without));
      ASSERT_TRUE(EvaluateRoi(*memory, roi, {.edgeIncluded = true}, tables_, with));
      EXPECT_LT(without.n, with.n);
    }
  }
}

TEST(RoiRowNameTest, CornersInMillimetres) {
  Roi roi;
  roi.x0 = 12;
  roi.y0 = 12;
  roi.x1 = 28;
  roi.y1 = 28;
  EXPECT_EQ(RoiRowName(1, "chart.sif", roi, 0.5f, 0.25f), "ROI 1 on chart.sif x0:6.00 y0:3.00 x1:14.00 y1:7.00");
  roi.x1 = 1234567;
  EXPECT_EQ(RoiRowName(12, "a", roi, 0.01f, 0.1f), "ROI 12 on a x0:0.12 y0:1.20 x1:12345.67 y1:2.80");
  EXPECT_EQ(RoiMeanText(0.0625f), "0.063");
  EXPECT_EQ(RoiLabText(52.3456f), "52.35");
  EXPECT_EQ(RoiLabText(-123.456f), "-123.50");
  EXPECT_EQ(RoiStdDevText(12.34567), "12.346");
}

}  // namespace
}  // namespace orv
