#include <gtest/gtest.h>

#include "common/le_io.h"
#include "image/export_bitmap.h"

namespace orv {
namespace {

// Two rows of a picture 3 pixels wide, stride 12 (one padding pixel): bottom row first, rows of 9 bytes padded
// to 12 with zeros, the padding pixel dropped.
TEST(EncodeBmp24, BottomUpRowsPaddedToFourBytes) {
  std::vector<std::uint8_t> picture(24);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i + 1);
  const auto file = EncodeBmp24(picture, 3, 2, 12);
  ASSERT_TRUE(file);
  const std::span<const std::uint8_t> b(*file);
  ASSERT_EQ(file->size(), 54u + 24u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(GetLE<std::uint32_t>(b, 2), 78u);
  EXPECT_EQ(GetLE<std::uint32_t>(b, 10), 54u);
  EXPECT_EQ(GetLE<std::uint32_t>(b, 14), 40u);
  EXPECT_EQ(GetLE<std::int32_t>(b, 18), 3);
  EXPECT_EQ(GetLE<std::int32_t>(b, 22), 2);  // positive height: bottom-up
  EXPECT_EQ(GetLE<std::uint16_t>(b, 26), 1);
  EXPECT_EQ(GetLE<std::uint16_t>(b, 28), 24);
  EXPECT_EQ(GetLE<std::uint32_t>(b, 30), 0u);
  EXPECT_EQ(GetLE<std::uint32_t>(b, 34), 24u);
  const std::vector<std::uint8_t> rows(file->begin() + 54, file->end());
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{13, 14, 15, 16, 17, 18, 19, 20, 21, 0, 0, 0,  //
                                             1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST(EncodeBmp24, RefusesSizesItCannotHold) {
  const std::vector<std::uint8_t> picture(24);
  EXPECT_FALSE(EncodeBmp24(picture, 0, 2, 12));
  EXPECT_FALSE(EncodeBmp24(picture, 3, 0, 12));
  EXPECT_FALSE(EncodeBmp24(picture, 5, 2, 12));  // stride shorter than a row
  EXPECT_FALSE(EncodeBmp24(picture, 3, 3, 12));  // picture shorter than the rows
  EXPECT_FALSE(EncodeBmp24(picture, 40000, 40000, 120000));
}

}  // namespace
}  // namespace orv
