#include "shell/plot_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orv {
namespace {

std::vector<double> EvenlySpaced(double first, double last, std::size_t count) {
  std::vector<double> xs(count);
  for (std::size_t i = 0; i < count; ++i) xs[i] = first + (last - first) * static_cast<double>(i) / (count - 1);
  return xs;
}

TEST(MarkerIndex, ReadsThePointUnderTheMarker) {
  struct Case {
    double marker, first, last;
    std::size_t count;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {550, 400, 700, 31, 15},  // the middle point of a 10 nm plot
      {400, 400, 700, 31, 0},
      {700, 400, 700, 31, 30},
      {405, 400, 700, 31, 0},             // 0.5 rounds to even
      {415, 400, 700, 31, 2},             // 1.5 rounds to even
      {704, 400, 700, 31, 30},            // 30.4 still the last point
      {705, 400, 700, 31, 30},            // 30.5 rounds to the even 30, inside the plot
      {716, 400, 700, 31, std::nullopt},  // past the end
      {380, 400, 700, 31, std::nullopt},  // before the start
      {550, 400, 1000, 121, 30},          // 5 nm plot
      {550, 400, 400, 1, std::nullopt},   // one point: only at its own wavelength
      {400.2, 400, 400, 1, 0},
      {1e300, 400, 700, 31, std::nullopt},  // absurd marker never overflows
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkerIndex(c.marker, c.first, c.last, c.count), c.index) << c.marker << " on " << c.count;
  }
  EXPECT_EQ(MarkerIndex(550, 400, 700, 0), std::nullopt);
}

TEST(MarkerValueText, GeneralFormOrDashes) {
  const auto xs = EvenlySpaced(400, 700, 31);
  std::vector<double> ys(31);
  for (std::size_t i = 0; i < ys.size(); ++i) ys[i] = 0.01 * static_cast<double>(i) + 0.123456;
  EXPECT_EQ(MarkerValueText(550, xs, ys), " 0.27346");  // point 15, 5 significant digits
  EXPECT_EQ(MarkerValueText(800, xs, ys), " ---");
  EXPECT_EQ(MarkerValueText(550, {}, {}), " ---");
  EXPECT_EQ(MarkerCaption(549.6), "Marker at 550 nm");
  EXPECT_EQ(MarkerCaption(550.5), "Marker at 550 nm");
}

TEST(FittedWavelengthRange, RoundsToWholeHundreds) {
  const PlotExtent visible[] = {{402, 698}};
  EXPECT_EQ(FittedWavelengthRange(visible), (AxisRange{400, 700}));
  const PlotExtent mixed[] = {{402, 698}, {0, 0}, {380, 1000}};
  EXPECT_EQ(FittedWavelengthRange(mixed), (AxisRange{400, 1000}));  // 380 -> 400 (3.8 rounds up)
  const PlotExtent halves[] = {{450, 750}};
  EXPECT_EQ(FittedWavelengthRange(halves), (AxisRange{400, 800}));  // halves to even
  const PlotExtent narrow[] = {{520, 540}};
  EXPECT_EQ(FittedWavelengthRange(narrow), std::nullopt);  // both round to 500: the axis keeps its range
  EXPECT_EQ(FittedWavelengthRange({}), std::nullopt);
}

TEST(ZoomLabelSpacing, FollowsTheRangeOrTurnsAutomatic) {
  EXPECT_EQ(WavelengthTickAfterZoom({450, 600}), 8.0);  // 7.5 rounds to even
  EXPECT_EQ(WavelengthTickAfterZoom({400, 700}), 15.0);
  EXPECT_EQ(WavelengthTickAfterZoom({500, 505}), 0.0);   // automatic
  EXPECT_EQ(ReflectanceTickAfterZoom({0.2, 0.6}), 0.0);  // a reflectance range is always automatic
  EXPECT_EQ(ReflectanceTickAfterZoom({0, 1200}), 200.0);
  EXPECT_DOUBLE_EQ(AutomaticTickInterval({0, 1.2}), 0.2);
  EXPECT_DOUBLE_EQ(AutomaticTickInterval({400, 700}), 50.0);
  EXPECT_DOUBLE_EQ(AutomaticTickInterval({0, 0}), 1.0);
}

TEST(ColourTexts, DifferenceSharesAndLampTime) {
  EXPECT_DOUBLE_EQ(DeltaE({50, 10, -10}, {47, 6, -10}), 5.0);
  EXPECT_DOUBLE_EQ(DeltaE({50, 10, -10}, {}), std::sqrt(2700.0));  // no reference: against 0, 0, 0
  EXPECT_EQ(ColourValueText(53.2361), "53.24");
  EXPECT_EQ(ColourValueText(-123.456), "-123.50");  // at most 4 significant digits
  EXPECT_EQ(ColourValueText(0.33333), "0.33");

  EXPECT_EQ(ChannelShareTexts(255, 255, 255), (std::array<std::string, 3>{"33.33 %", "33.33 %", "33.33 %"}));
  EXPECT_EQ(ChannelShareTexts(200, 0, 50), (std::array<std::string, 3>{"80.00 %", "0.00 %", "20.00 %"}));
  EXPECT_EQ(ChannelShareTexts(0, 0, 0), (std::array<std::string, 3>{"0 %", "0 %", "0 %"}));

  EXPECT_EQ(LampTimeText(125), "2h 5m");
  EXPECT_EQ(LampTimeText(0), "0h 0m");
}

TEST(SelectRows, EitherDirectionClampedToDataRows) {
  EXPECT_EQ(SelectRows(2, 5, 7), (RowSelection{2, 5}));
  EXPECT_EQ(SelectRows(5, 2, 7), SelectRows(2, 5, 7));   // bottom up equals top down
  EXPECT_EQ(SelectRows(0, 3, 7), (RowSelection{1, 3}));  // the header row is never selected
  EXPECT_EQ(SelectRows(4, 99, 7), (RowSelection{4, 6}));
  EXPECT_EQ(SelectRows(-1, -1, 7), (RowSelection{1, 1}));
  EXPECT_TRUE(SelectRows(1, 1, 1).empty());  // a grid with only its header
}

}  // namespace
}  // namespace orv
