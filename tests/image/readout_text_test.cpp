#include "image/readout_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

TEST(TitleTest, NamesTheFileWithoutItsFolder) {
  EXPECT_EQ(ImageWindowTitle("/data/scans/chart.sif"), "Image Reconstruction [chart.sif]");
  EXPECT_EQ(ImageWindowTitle("C:\\scans\\chart.sif"), "Image Reconstruction [chart.sif]");
  EXPECT_EQ(ImageWindowTitle("chart.sif"), "Image Reconstruction [chart.sif]");
  EXPECT_EQ(AcquisitionWindowTitle(3), "Image Reconstruction [Acq. 3]*");
}

TEST(PointReadoutTest, NameCarriesMillimetresWithTwoDecimals) {
  // 0.25 mm per pixel: pixel (37, 120) lies at 9.25 mm, 30 mm.
  EXPECT_EQ(PointReadoutName("chart.sif", 37, 120, 0.25f, 0.25f), "chart.sif [x:9.25 - y:30.00]");
  EXPECT_EQ(PointReadoutName("a", 0, 0, 0.1f, 0.1f), "a [x:0.00 - y:0.00]");
  // At most six significant digits: 12345.67 mm keeps one decimal's worth, shown with two.
  EXPECT_EQ(PointReadoutName("a", 1234567, 1, 0.01f, 1.0f), "a [x:12345.70 - y:1.00]");
}

TEST(PointReadoutTest, CursorCoordinates) {
  EXPECT_EQ(CursorCoordinateText(399, 0.25f), "99.75 mm");
  EXPECT_EQ(CursorCoordinateText(0, 0.25f), "0.00 mm");
  // The product is taken in single precision: 3 * 0.1f is 0.3000000119, shown as 0.30.
  EXPECT_EQ(CursorCoordinateText(3, 0.1f), "0.30 mm");
}

TEST(BandItemsTest, WavelengthsRoundHalfToEven) {
  TPixelForReflect table(5);
  const float nm[] = {400.0f, 402.5f, 403.5f, 699.49f, NAN};
  for (int i = 0; i < 5; ++i) table[i].wavelength = nm[i];
  EXPECT_EQ(BandWavelengthItems(table), (std::vector<std::string>{"400", "402", "404", "699", "?"}));
}

TEST(ImageInfoTest, SizeText) {
  EXPECT_EQ(ImageSizeText(100.0f, 75.5f), "100.00 x 75.50 mm");
  EXPECT_EQ(ImageSizeText(0.0f, 0.0f), "0.00 x 0.00 mm");
}

TEST(ImageInfoTest, CalendarTimeFromDays) {
  struct Case {
    double days;
    CalendarTime expected;
  };
  for (const Case& c : {Case{0.0, {1899, 12, 30, 0, 0, 0, 0}}, Case{2.75, {1900, 1, 1, 18, 0, 0, 0}},
                        Case{45000.5, {2023, 3, 15, 12, 0, 0, 0}},
                        // The fraction is the time of day also before 1899.
                        Case{-1.25, {1899, 12, 29, 6, 0, 0, 0}},
                        // A fraction that rounds to a whole day moves to the next day.
                        Case{1.99999999999, {1900, 1, 1, 0, 0, 0, 0}}}) {
    EXPECT_EQ(CalendarTimeFromDays(c.days), c.expected) << c.days;
  }
  // A damaged header: nothing to show.
  EXPECT_EQ(CalendarTimeFromDays(NAN), std::nullopt);
  EXPECT_EQ(CalendarTimeFromDays(1e300), std::nullopt);
  EXPECT_EQ(CalendarTimeFromDays(-1e9), std::nullopt);
}

class PointAnalysisTest : public ::testing::Test {
 protected:
  // 400 x 300 pixels over 100 x 75 mm.
  PointAnalysisImage image{100.0f, 75.0f, 0.25f, 0.25f, 400, 300};
};

TEST_F(PointAnalysisTest, ReadsSnapsAndPlaces) {
  const PointAnalysisResult r = ReadPointAnalysis("10.1", "30", image);
  ASSERT_TRUE(r.error.empty());
  EXPECT_EQ(r.x.pixel, 40);         // 10.1 / 0.25 = 40.4
  EXPECT_EQ(r.x.editText, "10.0");  // snapped to the pixel
  EXPECT_EQ(r.x.scrollPos, 10);     // 10.1 % of 100 mm
  EXPECT_EQ(r.y.pixel, 120);
  EXPECT_EQ(r.y.editText, "30.0");
  EXPECT_EQ(r.y.scrollPos, 40);
}

TEST_F(PointAnalysisTest, EmptyIsZeroAndValuesAreHeldToTheScan) {
  const PointAnalysisResult r = ReadPointAnalysis("", "500", image);
  ASSERT_TRUE(r.error.empty());
  EXPECT_EQ(r.x.pixel, 0);
  EXPECT_EQ(r.x.editText, "0.0");
  EXPECT_EQ(r.y.scrollPos, 100);
  EXPECT_EQ(r.y.editText, "75.0");
  // The far edge names the last line, never one past it.
  EXPECT_EQ(r.y.pixel, 299);
}

TEST_F(PointAnalysisTest, TextThatIsNoNumberIsReported) {
  EXPECT_EQ(ReadPointAnalysis(".", "1", image).error, ".is not a floating point value!");
  EXPECT_EQ(ReadPointAnalysis("1", "1.2.3", image).error, "1.2.3is not a floating point value!");
}

TEST_F(PointAnalysisTest, ScrollBarWritesTheEdit) {
  EXPECT_EQ(PointAnalysisEditText(25, 100.0f), "25.0");
  EXPECT_EQ(PointAnalysisEditText(33, 75.0f), "24.8");
}

TEST_F(PointAnalysisTest, ScanWithoutWidthReadsPixelZero) {
  const PointAnalysisResult r = ReadPointAnalysis("5", "5", PointAnalysisImage{0.0f, 0.0f, 0.0f, 0.0f, 10, 10});
  ASSERT_TRUE(r.error.empty());
  EXPECT_EQ(r.x.pixel, 0);
  EXPECT_EQ(r.x.scrollPos, 0);
}

}  // namespace
}  // namespace orv
