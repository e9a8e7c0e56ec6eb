#include "image/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

struct FirstSizingCase {
  const char* what;
  int screenW, screenH;
  float widthMm, lengthMm;
  ViewSize expected;
  bool zeroWidth;
};

class FirstSizingTest : public ::testing::TestWithParam<FirstSizingCase> {};

TEST_P(FirstSizingTest, SizesTheControl) {
  const auto& c = GetParam();
  const FirstSizing got = ComputeFirstSizing(c.screenW, c.screenH, c.widthMm, c.lengthMm);
  EXPECT_EQ(got.size, c.expected) << c.what;
  EXPECT_EQ(got.zeroWidth, c.zeroWidth) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstSizingTest,
    ::testing::Values(
        // 960 x 720 would pass two thirds of 1024 (682.67): the height becomes 683 and the width follows.
        FirstSizingCase{"tall for the screen", 1280, 1024, 200.0f, 150.0f, {911, 683}, false},
        FirstSizingCase{"wide scan fits", 1600, 1000, 400.0f, 100.0f, {1200, 300}, false},
        // A length that is not positive stands for a square scan.
        FirstSizingCase{"no length", 1600, 1000, 100.0f, 0.0f, {667, 667}, false},
        FirstSizingCase{"negative length", 1600, 1000, 100.0f, -5.0f, {667, 667}, false},
        // A zero width is reported and 1 mm stands in for it.
        FirstSizingCase{"zero width", 1600, 1000, 0.0f, 0.5f, {1200, 600}, true},
        FirstSizingCase{"zero width and length", 1600, 1000, 0.0f, 0.0f, {667, 667}, true},
        FirstSizingCase{"width not a number", 1600, 1000, NAN, 10.0f, {67, 667}, true},
        // A hostile aspect never gives an empty or a gigantic control.
        FirstSizingCase{"needle", 1600, 1000, 1e-3f, 1e30f, {1, 667}, false},
        FirstSizingCase{"ribbon", 1600, 1000, 1e30f, 1e-3f, {1200, 1}, false}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST(ZoomTest, StepsAndLimits) {
  EXPECT_EQ(ZoomedSize({1000, 500}, true), (ViewSize{1100, 550}));
  EXPECT_EQ(ZoomedSize({1100, 550}, false), (ViewSize{1000, 500}));
  // 15000 * 1.1 = 16500 passes the limit; 280 / 1.1 = 254.5 falls below 256.
  EXPECT_EQ(ZoomedSize({15000, 400}, true), std::nullopt);
  EXPECT_EQ(ZoomedSize({400, 15000}, true), std::nullopt);
  EXPECT_EQ(ZoomedSize({280, 1000}, false), std::nullopt);
  EXPECT_EQ(ZoomedSize({1000, 280}, false), std::nullopt);
  // Right at the limits a step is still allowed.
  EXPECT_EQ(ZoomedSize({14894, 300}, true), (ViewSize{16383, 330}));
  EXPECT_EQ(ZoomedSize({282, 282}, false), (ViewSize{256, 256}));
}

TEST(ZoomTest, ZoomInThenOutComesBack) {
  ViewSize size{1200, 900};
  for (int i = 0; i < 5; ++i) size = *ZoomedSize(size, true);
  for (int i = 0; i < 5; ++i) size = *ZoomedSize(size, false);
  EXPECT_NEAR(size.width, 1200, 2);
  EXPECT_NEAR(size.height, 900, 2);
}

TEST(PlacementTest, SmallerThanPanelIsCentredWithoutScrollBar) {
  const AxisPlacement p = PlaceAfterZoom(600, 1000, 0, kZoomOutFactor);
  EXPECT_EQ(p.offset, 200);
  EXPECT_FALSE(p.scrollEnabled);
  EXPECT_EQ(p.scrollPos, 0);
}

// The image point at the centre of the view stays at the centre after a zoom step, as long as the scroll range allows
// it.
TEST(PlacementTest, KeepsTheCentre) {
  struct Case {
    int oldSize, panel, oldOffset;
    bool zoomIn;
  };
  for (const Case c : {Case{1000, 1000, 0, true}, Case{2000, 800, -600, true}, Case{2000, 800, -600, false},
                       Case{5000, 1200, -1000, true}, Case{1200, 1000, -100, false}}) {
    const ViewSize next = *ZoomedSize({c.oldSize, c.oldSize}, c.zoomIn);
    const double factor = c.zoomIn ? kZoomInFactor : 1.0 / kZoomInFactor;
    const AxisPlacement p = PlaceAfterZoom(next.width, c.panel, c.oldOffset, factor);
    const double centreBefore = (c.panel / 2 - c.oldOffset) / static_cast<double>(c.oldSize);
    const double centreAfter = (c.panel / 2 - p.offset) / static_cast<double>(next.width);
    EXPECT_NEAR(centreAfter, centreBefore, 1.5 / next.width) << c.oldSize << " " << c.oldOffset;
    EXPECT_TRUE(p.scrollEnabled);
    EXPECT_EQ(p.scrollMax, next.width - c.panel);
    EXPECT_EQ(p.offset, -p.scrollPos);
  }
}

TEST(PlacementTest, ScrollPositionIsHeldToItsRange) {
  // Zooming out near the far edge would put the view past the end of the picture.
  const AxisPlacement p = PlaceAfterZoom(1100, 1000, -200, 1.0 / kZoomInFactor);
  EXPECT_EQ(p.scrollPos, 100);
  EXPECT_EQ(p.offset, -100);
  EXPECT_EQ(PlaceAxis(1500, 1000, -20).scrollPos, 0);
  EXPECT_EQ(PlaceAxis(1500, 1000, 900).scrollPos, 500);
  EXPECT_EQ(PlaceAxis(1000, 1000, 10).scrollEnabled, false);
}

TEST(MappingTest, PixelUnderThePointer) {
  // 400 samples in 1000 pixels, 300 lines in 750.
  const ViewMapping m = MakeViewMapping({1000, 750}, 400, 300);
  EXPECT_FLOAT_EQ(m.zoomX, 0.4f);
  EXPECT_EQ(PixelAt(m, 0, 0), (ImagePixel{0, 0}));
  EXPECT_EQ(PixelAt(m, 500, 375), (ImagePixel{200, 150}));
  EXPECT_EQ(PixelAt(m, 5, 0), (ImagePixel{2, 0}));
  EXPECT_EQ(PixelAt(m, -1, 0), std::nullopt);
  EXPECT_EQ(PixelAt(m, 1000, 0), std::nullopt);
  EXPECT_EQ(PixelAt(m, 0, 750), std::nullopt);
}

TEST(MappingTest, HalfPixelsRoundToEven) {
  // 100 samples in 400 pixels: x = 2 gives 0.5 -> 0, x = 6 gives 1.5 -> 2, x = 10 gives 2.5 -> 2.
  const ViewMapping m = MakeViewMapping({400, 400}, 100, 100);
  EXPECT_EQ(PixelAt(m, 2, 2)->s, 0);
  EXPECT_EQ(PixelAt(m, 6, 6)->s, 2);
  EXPECT_EQ(PixelAt(m, 10, 10)->l, 2);
}

TEST(MappingTest, LastColumnOfAZoomedImageIsTheLastSample) {
  // Strongly magnified: the far edge's position times the ratio rounds up to one past the image.
  const ViewMapping m = MakeViewMapping({16000, 16000}, 100, 50);
  EXPECT_EQ(PixelAt(m, 15999, 15999), (ImagePixel{99, 49}));
  EXPECT_EQ(CursorPixel(m, 15999, 15999), (ImagePixel{99, 49}));
  EXPECT_EQ(CursorPixel(m, -5, 20000), (ImagePixel{0, 49}));
}

TEST(MappingTest, ControlWithoutSizeHasRatioOne) {
  EXPECT_EQ(ZoomRatio(400, 0), 1.0f);
  EXPECT_EQ(PixelAt(MakeViewMapping({0, 0}, 400, 300), 0, 0), std::nullopt);
}

TEST(RulerTest, ScaleFollowsTheControlAndTheScroll) {
  const RulerScale r = MakeRulerScale(100.0, 1000, -250);
  EXPECT_DOUBLE_EQ(r.mmPerPixel, 0.1);
  EXPECT_DOUBLE_EQ(r.startMm, 25.0);
  // A centred control starts right of the panel's edge: the edge lies before 0 mm.
  EXPECT_DOUBLE_EQ(MakeRulerScale(100.0, 1000, 50).startMm, -5.0);
}

TEST(RulerTest, TicksAreRoundAndSpacedForLabels) {
  const RulerScale r = MakeRulerScale(100.0, 1000, 0);  // 0.1 mm per pixel
  EXPECT_DOUBLE_EQ(RulerMajorStep(0.1, 60), 10.0);
  const auto ticks = RulerTicks(r, 1000, 60);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.front().position, 0);
  EXPECT_TRUE(ticks.front().major);
  int majors = 0;
  for (const auto& t : ticks) {
    if (!t.major) continue;
    ++majors;
    EXPECT_NEAR(std::fmod(t.mm, 10.0), 0.0, 1e-9);
    EXPECT_EQ(t.position, static_cast<int>(std::lround(t.mm * 10.0)));
  }
  EXPECT_EQ(majors, 11);  // 0, 10, ..., 100
}

TEST(RulerTest, DegenerateScalesGiveNoTicks) {
  EXPECT_TRUE(RulerTicks(MakeRulerScale(0.0, 1000, 0), 1000).empty());
  EXPECT_TRUE(RulerTicks(MakeRulerScale(NAN, 1000, 0), 1000).empty());
  EXPECT_TRUE(RulerTicks(MakeRulerScale(100.0, 0, 0), 1000).empty());
  // Huge and tiny scales still give a bounded number of ticks.
  EXPECT_LE(RulerTicks(MakeRulerScale(1e30, 100, 0), 2000).size(), 4097u);
  EXPECT_LE(RulerTicks(MakeRulerScale(1e-20, 16384, 0), 2000).size(), 4097u);
}

TEST(MagnifierTest, SourceAroundTheCursorAndTheCross) {
  const ScreenRect screen{0, 0, 1600, 1000};
  // Step 2: magnification 4, source half-width round(200 / 8) = 25, half-height round(160 / 8) = 20.
  const MagnifierView v = ComputeMagnifier(800, 500, screen, 200, 160, 2);
  EXPECT_EQ(v.magnification, 4);
  EXPECT_EQ(v.source, (ScreenRect{775, 480, 50, 40}));
  EXPECT_EQ(v.crossX, 4 * 25 + 2);
  EXPECT_EQ(v.crossY, 4 * 20 + 2);
  EXPECT_EQ(v.armX, 50);
  EXPECT_EQ(v.armY, 40);
}

TEST(MagnifierTest, SourceIsShiftedInsideTheScreen) {
  const ScreenRect screen{0, 0, 1600, 1000};
  const MagnifierView corner = ComputeMagnifier(3, 998, screen, 200, 160, 1);
  EXPECT_EQ(corner.source, (ScreenRect{0, 920, 100, 80}));
  // The cross still marks the cursor.
  EXPECT_EQ(corner.crossX, 2 * 3 + 1);
  EXPECT_EQ(corner.crossY, 2 * (998 - 920) + 1);
  // Steps outside 1..4 are held to that range.
  EXPECT_EQ(ComputeMagnifier(800, 500, screen, 200, 160, 9).magnification, 16);
  EXPECT_EQ(ComputeMagnifier(800, 500, screen, 200, 160, 0).magnification, 2);
}

}  // namespace
}  // namespace orv
