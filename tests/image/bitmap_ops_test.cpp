/*
 * Tests two in-place operations on 3-byte-per-pixel bitmaps whose lines are padded: a brightness
 * step that changes only the image pixels of each line and leaves the padding alone, and a red
 * grid drawn across the whole padded width at its quarters.
 */
#include "image/bitmap_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace orv {
namespace {

TEST(BrightnessTest, StepsImagePixelsAndLeavesPadding) {
  // Two samples padded to four, two lines.
  std::vector<std::uint8_t> bitmap(2 * 4 * 3, 0);
  const std::uint8_t values[] = {0, 1, 2, 3, 100, 253, 254, 255};
  for (int l = 0; l < 2; ++l) {
    for (int i = 0; i < 6; ++i) bitmap[l * 12 + i] = values[(l * 6 + i) % 8];
    for (int i = 6; i < 12; ++i) bitmap[l * 12 + i] = 100;  // padding, normally black
  }
  std::vector<std::uint8_t> up = bitmap;
  // The arguments are 2 samples, 4 padded samples per line and 2 lines, followed by the direction.
  StepBrightness(up, 2, 4, 2, true);
  std::vector<std::uint8_t> down = bitmap;
  StepBrightness(down, 2, 4, 2, false);
  for (int l = 0; l < 2; ++l) {
    for (int i = 0; i < 6; ++i) {
      const int v = bitmap[l * 12 + i];
      // A step of 2 is applied only when it stays within a byte: 253 goes up to 255 but 254 and
      // 255 stay as they are, and going down 3 becomes 1 while 2, 1 and 0 stay.
      EXPECT_EQ(up[l * 12 + i], v < 254 ? v + 2 : v);
      EXPECT_EQ(down[l * 12 + i], v > 2 ? v - 2 : v);
    }
    for (int i = 6; i < 12; ++i) {
      EXPECT_EQ(up[l * 12 + i], 100);
      EXPECT_EQ(down[l * 12 + i], 100);
    }
  }
  // A buffer too short for the geometry is left alone.
  std::vector<std::uint8_t> short_(5, 7);
  StepBrightness(short_, 2, 4, 2, true);
  EXPECT_EQ(short_, std::vector<std::uint8_t>(5, 7));
}

TEST(GridOverlayTest, RedLinesAtTheQuarters) {
  const int padded = 8, lines = 4;
  std::vector<std::uint8_t> bitmap(padded * 3 * lines, 0);
  DrawGridOverlay(bitmap, padded, lines);
  auto isRed = [&](int s, int l) {
    // A pixel's bytes are blue, green, red, so red is 0, 0, 255.
    const std::uint8_t* px = &bitmap[(l * padded + s) * 3];
    return px[0] == 0 && px[1] == 0 && px[2] == 255;
  };
  for (int l = 0; l < lines; ++l) {
    for (int s = 0; s < padded; ++s) {
      // With 8 columns and 4 lines, the quarters fall at columns 2, 4 and 6 and rows 1, 2 and 3;
      // column 0 and row 0 stay black.
      const bool onLine = s == 2 || s == 4 || s == 6 || l == 1 || l == 2 || l == 3;
      EXPECT_EQ(isRed(s, l), onLine) << s << "," << l;
    }
  }
}

}  // namespace
}  // namespace orv
