#include "image/roi_geometry.h"

#include <gtest/gtest.h>

#include <numeric>

namespace orv {
namespace {

const RoiImageGeometry kImage{100, 60, 0.5f, 0.25f};

TEST(RoiDragTest, StartPixelStaysInsideWhateverTheDirection) {
  struct Case {
    int s0, l0, s1, l1;
    int dragW, dragH;           // while dragging
    int left, top, width, height;  // finished
  };
  const Case cases[] = {
      {50, 40, 20, 10, -31, -31, 20, 10, 31, 31},  // up and left: pixels 20..50 x 10..40
      {5, 5, 9, 7, 5, 3, 5, 5, 5, 3},
      {5, 5, 5, 5, 1, 1, 5, 5, 1, 1},              // a click without a drag is one pixel
      {7, 3, 6, 3, -2, 1, 6, 3, 2, 1},
      {5, 5, 500, -20, 496, -26, 5, 0, 95, 6},     // the release is held to the image
  };
  for (const Case& c : cases) {
    Roi roi = BeginRoi(kImage, c.s0, c.l0, kRoiRectangle);
    DragRoi(roi, kImage, c.s1, c.l1);
    EXPECT_EQ(roi.width, c.dragW) << c.s0 << "," << c.l0 << " -> " << c.s1 << "," << c.l1;
    EXPECT_EQ(roi.height, c.dragH);
    ASSERT_TRUE(ReleaseRoi(roi, kImage, c.s1, c.l1));
    EXPECT_EQ(roi.left, c.left);
    EXPECT_EQ(roi.top, c.top);
    EXPECT_EQ(roi.width, c.width);
    EXPECT_EQ(roi.height, c.height);
    EXPECT_EQ(roi.x0, c.left);
    EXPECT_EQ(roi.x1, c.left + c.width - 1);
    EXPECT_EQ(roi.y1, c.top + c.height - 1);
    EXPECT_EQ(roi.mask.size(), static_cast<std::size_t>(c.width * c.height));
    // Millimetres follow the finished pixels.
    EXPECT_FLOAT_EQ(roi.absLeft, c.left * 0.5f);
    EXPECT_FLOAT_EQ(roi.absTop, c.top * 0.25f);
    EXPECT_FLOAT_EQ(roi.absWidth, (c.width - 1) * 0.5f);
    EXPECT_FLOAT_EQ(roi.absHeight, (c.height - 1) * 0.25f);
  }
}

TEST(RoiDragTest, AutomaticFarCornerReplacesTheRelease) {
  Roi roi = BeginRoi(kImage, 10, 10, kRoiEllipse);
  ASSERT_TRUE(ReleaseRoi(roi, kImage, 90, 50, std::pair{4, 20}));
  EXPECT_EQ(roi.left, 4);
  EXPECT_EQ(roi.width, 7);
  EXPECT_EQ(roi.top, 10);
  EXPECT_EQ(roi.height, 11);
}

int Count(const std::vector<std::uint8_t>& m) { return std::accumulate(m.begin(), m.end(), 0); }

TEST(RoiMaskTest, InscribedEllipseCounts) {
  struct Case {
    int w, h;
    int inside;
  };
  // 4 x 4 loses its four corners; 3 x 3 keeps them (corner centre 1.41 from the middle, sum 2.83 <= 3); 5 x 5
  // loses the four corners only.
  const Case cases[] = {{4, 4, 12}, {3, 3, 9}, {5, 5, 21}, {2, 2, 4}, {1, 1, 1}, {1, 5, 5}, {5, 1, 5}};
  for (const Case& c : cases) {
    const auto m = BuildRoiMask(c.w, c.h, kRoiEllipse);
    ASSERT_EQ(m.size(), static_cast<std::size_t>(c.w * c.h));
    EXPECT_EQ(Count(m), c.inside) << c.w << "x" << c.h;
    EXPECT_EQ(Count(BuildRoiMask(c.w, c.h, kRoiCircle)), c.inside);
    EXPECT_EQ(Count(BuildRoiMask(c.w, c.h, kRoiRectangle)), c.w * c.h);
    EXPECT_EQ(Count(BuildRoiMask(c.w, c.h, kRoiRectangleAlt)), c.w * c.h);
  }
  const auto m = BuildRoiMask(4, 4, kRoiEllipse);
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[12], 0);
  EXPECT_EQ(m[15], 0);
  EXPECT_TRUE(BuildRoiMask(0, 3, kRoiEllipse).empty());
}

TEST(RoiMaskTest, TallAndWideEllipsesAreTransposes) {
  // A tall ellipse tests "below the height", a wide one "at most the width"; without ties both give the
  // transposed mask, and row y of a w x h mask is (x, y).
  for (auto [w, h] : {std::pair{6, 11}, std::pair{3, 8}, std::pair{9, 17}}) {
    const auto tall = BuildRoiMask(w, h, kRoiEllipse);
    const auto wide = BuildRoiMask(h, w, kRoiEllipse);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(tall[y * w + x], wide[x * h + y]) << w << "x" << h << " " << x << "," << y;
    EXPECT_EQ(tall[0], 0);
    EXPECT_EQ(tall[(h / 2) * w + w / 2], 1);
  }
}

TEST(RoiOneShotTest, BoxesHeldToTheImage) {
  struct Case {
    int s, l, r;
    int left, top, width, height;
  };
  const Case cases[] = {
      {20, 20, 8, 12, 12, 17, 17}, {3, 3, 8, 0, 0, 12, 12}, {99, 59, 1, 98, 58, 2, 2},
      {50, 30, 2, 48, 28, 5, 5},   {0, 0, 4, 0, 0, 5, 5},
  };
  for (const Case& c : cases) {
    for (bool circle : {false, true}) {
      const auto roi = OneShotRoi(kImage, c.s, c.l, c.r, circle);
      ASSERT_TRUE(roi);
      EXPECT_EQ(roi->shape, circle ? kRoiCircle : kRoiRectangle);
      EXPECT_EQ(roi->left, c.left) << c.s << "," << c.l << " r" << c.r;
      EXPECT_EQ(roi->top, c.top);
      EXPECT_EQ(roi->width, c.width);
      EXPECT_EQ(roi->height, c.height);
    }
  }
  EXPECT_EQ(OneShotRoi(kImage, 20, 20, 8, false)->MaskPixels(), 289u);
  EXPECT_FALSE(OneShotRoi(kImage, 20, 20, 3, false));
  EXPECT_FALSE(OneShotRoi(kImage, 100, 20, 1, false));
  EXPECT_FALSE(OneShotRoi(kImage, -1, 20, 1, false));
}

TEST(RoiAutomaticTest, FarCornerMustLieInside) {
  const auto roi = AutomaticRoi(kImage, 10, 5, 19, 14);
  ASSERT_TRUE(roi);
  EXPECT_EQ(roi->width, 10);
  EXPECT_EQ(roi->height, 10);
  EXPECT_EQ(roi->shape, kRoiRectangle);
  EXPECT_TRUE(AutomaticRoi(kImage, 0, 0, 99, 59));
  EXPECT_FALSE(AutomaticRoi(kImage, 0, 0, 100, 10));
  EXPECT_FALSE(AutomaticRoi(kImage, 0, 0, 10, 60));
  // Corners given the wrong way round are normalised like a drag.
  const auto back = AutomaticRoi(kImage, 19, 14, 10, 5);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->left, 10);
  EXPECT_EQ(back->width, 10);
}

}  // namespace
}  // namespace orv
