#include "plastic/plastic_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plastic/plastic_view_model.h"
#include "classify_test_util.h"
#include "sif/sif_header.h"

namespace orv {
namespace {

TEST(PlasticStatsText, SampleNameFromTheCaption) {
  struct Case {
    const char* caption;
    const char* name;
  } cases[] = {
      {"Image [Sample 12]", "Sample 12"},
      {"Image Reconstruction [belt_07.sif]", "belt_07.sif"},
      {"no brackets at all", "no brackets at all"},
      {"[only one]", "[only one]"},        // a single piece: the whole caption
      {"A [  padded] tail", "padded"},     // blanks at the start of a piece dropped
      {"A [ ] [B]", "B"},                  // the blank piece is empty and left out
      {"A [B] [C]", "B"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SampleNameFromCaption(c.caption), c.name) << c.caption;
}

TEST(PlasticStatsText, AreaPerPixelUsesWidthForAMissingLength) {
  SifHeader h;
  h.samples = 250;
  h.lines = 500;
  h.widthMm = 50.0f;
  h.lengthMm = 0.0f;  // taken as 50 mm: 0.2 mm x 0.1 mm
  EXPECT_DOUBLE_EQ(AreaPerPixel(h), 0.2 * 0.1 / 100.0);
  h.lengthMm = 100.0f;
  EXPECT_DOUBLE_EQ(AreaPerPixel(h), 0.2 * 0.2 / 100.0);
  h.lines = 0;
  EXPECT_EQ(AreaPerPixel(h), 0.0);
}

TEST(PlasticStatsText, MemoLinesPieAndShares) {
  const std::vector<std::int64_t> counts = {300, 100};
  const auto named = ComputePlasticStatistics(counts, {"PP", "PE"}, 0.01, false);
  EXPECT_EQ(named.total, 400);
  EXPECT_EQ(named.memo, (std::vector<std::string>{"PP: 75.00%  (300/400 px);  3.00cm\u00B2",
                                                  "PE: 25.00%  (100/400 px);  1.00cm\u00B2"}));
  EXPECT_EQ(named.pie, (std::vector<std::int64_t>{750, 250}));
  EXPECT_EQ(named.percent, (std::vector<double>{75.0, 25.0}));

  // Unnamed classes start with their number; the corrected form has a single blank after "px);" there only.
  const auto plain = ComputePlasticStatistics(counts, {"", ""}, 0.01, false);
  EXPECT_EQ(plain.memo[0], "1 : 75.00%  (300/400 px);  3.00cm\u00B2");
  const auto corrected = ComputePlasticStatistics(counts, {"", "PE"}, 0.01, true);
  EXPECT_EQ(corrected.memo[0], "1 : 75.00%  (300/400 px); 3.00cm\u00B2");
  EXPECT_EQ(corrected.memo[1], "PE: 25.00%  (100/400 px);  1.00cm\u00B2");

  // Pie values: thousandths, halves to even.
  const auto halves = ComputePlasticStatistics(std::vector<std::int64_t>{1, 3, 12}, {"a", "b", "c"}, 1.0, false);
  EXPECT_EQ(halves.pie, (std::vector<std::int64_t>{62, 188, 750}));  // 62.5, 187.5, 750

  // Nothing classified: every figure 0, no division by zero.
  const auto none = ComputePlasticStatistics(std::vector<std::int64_t>{0, 0}, {"PP", "PE"}, 0.5, false);
  EXPECT_EQ(none.total, 0);
  EXPECT_EQ(none.pie, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(none.percent, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(none.memo[0], "PP: 0.00%  (0/0 px);  0.00cm\u00B2");
}

TEST(PlasticStatsText, ConfigurationNamesOnlyOnAMatchingCount) {
  EXPECT_EQ(ResolveClassNames({"a", "b"}, {"PP", "PE"}), (std::vector<std::string>{"PP", "PE"}));
  EXPECT_EQ(ResolveClassNames({"a", "b", "c"}, {"PP", "PE"}), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ResolveClassNames({"", ""}, {}), (std::vector<std::string>{"", ""}));
}

TEST(PlasticStatsHistogram, FiftyClampedBinsAfterOneMirror) {
  std::vector<std::vector<double>> values = {{0.9, -1.0}, {0.5, 1.0, -1.0, 1e300, std::nan("")}};
  bool converted = false;
  MirrorClassZero(values, converted);
  MirrorClassZero(values, converted);  // a second time changes nothing
  EXPECT_TRUE(converted);
  ASSERT_EQ(values[0].size(), 2u);
  EXPECT_NEAR(values[0][0], 0.1, 1e-15);
  EXPECT_EQ(values[0][1], 2.0);  // a KQ value of class 0 mirrors to 2
  const auto bins = ConfidenceHistogram(values);
  std::array<std::int64_t, kConfidenceBins> expected{};
  expected[4] = 1;    // 0.1 * 50 = 5 - tiny: trunc 4 (1 - 0.9 is just below 0.1)
  expected[49] = 3;   // 2.0, 1.0 (bin 50) and 1e300, held to the last bin
  expected[25] = 1;   // 0.5
  expected[0] = 1;    // -1 of class 1
  EXPECT_EQ(bins, expected);

  const auto series = ConfidenceSeries(bins);
  ASSERT_EQ(series.size(), 52u);
  EXPECT_DOUBLE_EQ(series.front().x, -1.0 / 49.0);
  EXPECT_EQ(series.front().y, 0.0);
  EXPECT_FALSE(series[1 + 24].green);
  EXPECT_TRUE(series[1 + 25].green);
  EXPECT_EQ(series[1 + 49].y, 3.0);
  EXPECT_DOUBLE_EQ(series.back().x, 50.0 / 49.0);
  EXPECT_TRUE(series.back().green);
}

TEST(PlasticStatsPicture, ClassColoursAndCounts) {
  struct Case {
    std::int32_t cls;
    std::array<std::uint8_t, 3> bgr;
  } cases[] = {{0, {0, 0, 255}},       {1, {0, 128, 0}},       {2, {0, 255, 255}},        {3, {255, 0, 0}},
               {4, {255, 255, 255}},   {kUnclassifiedPixel, {255, 255, 255}}, {kMaskedPixel, {0, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(ClassColourBgr(c.cls), c.bgr) << c.cls;
  const ClassMap m = test::MapFromText({"01?", ".24"});
  EXPECT_EQ(m.Counts(3), (std::vector<std::int64_t>{1, 1, 1}));  // class 4 is beyond the model's 3
  const auto pic = m.PictureBgr();
  ASSERT_EQ(pic.size(), 18u);
  EXPECT_EQ(pic[3 * 3 + 0], 0);  // masked: black
  EXPECT_EQ(pic[3 * 2 + 1], 255);  // unclassified: white
}

TEST(PlasticViewModelTest, StatisticsBlobsAndCumulativeRows) {
  PlasticViewModel v;
  v.SetSample("Sample 1", 0.5);
  // Two blobs: the left one red-majority with an unclassified pixel, the right one of class 2 only.
  ClassMap picture = test::MapFromText({"001.22", "0?1.22"});
  const std::vector<std::int64_t> counts = {3, 2, 4};
  v.SetClassification(picture, counts, {"", "", ""}, {{0.8, 0.9, 0.7}, {0.6, 0.95}, {0.5, 0.5, 0.5, 0.5}});
  v.UpdateStats({"PP", "PE", "PS"});
  EXPECT_EQ(v.classNames(), (std::vector<std::string>{"PP", "PE", "PS"}));
  EXPECT_EQ(v.stats().total, 9);
  EXPECT_EQ(v.stats().memo[0], "PP: 33.33%  (3/9 px);  1.50cm\u00B2");
  EXPECT_TRUE(v.valuesConverted());
  EXPECT_NEAR(v.classValues()[0][0], 0.2, 1e-12);

  v.BlobAnalysisAndUpdate({});
  EXPECT_EQ(test::MapToText(v.picture()), (std::vector<std::string>{"000.22", "000.22"}));
  EXPECT_EQ(v.counts(), (std::vector<std::int64_t>{6, 0, 4}));
  EXPECT_EQ(v.stats().total, 10);  // the unclassified pixel took its blob's class
  ASSERT_EQ(v.blobs().blobs.size(), 2u);
  // Mirrored once per classification, however often the border is corrected.
  v.BlobAnalysisAndUpdate({});
  EXPECT_NEAR(v.classValues()[0][0], 0.2, 1e-12);

  CumulativeResults cumulative;
  v.AddSampleTo(cumulative);
  ASSERT_EQ(cumulative.rows().size(), 1u);
  EXPECT_EQ(cumulative.rows()[0],
            (CumulativeResults::Row{"Sample 1", "60.00", "0.00", "6", "0", "3.00", "0.00"}));
}

}  // namespace
}  // namespace orv
