/*
 * Tests of half-to-even rounding to 64-bit integers and of size products that yield nothing on
 * overflow.
 */
#include "common/rounding.h"
#include "common/safe_size.h"

#include <gtest/gtest.h>

namespace orv {

TEST(RoundHalfEven, HalvesGoToEvenNeighbour) {
  struct Case { double in; std::int64_t out; };
  for (auto c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2}, Case{-2.5, -2},
                 Case{2.4999999, 2}, Case{2.5000001, 3}, Case{682.6666, 683}, Case{-3.7, -4}}) {
    EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
  }
}

TEST(SafeSize, ProductsOverflowIntoNothing) {
  // 2000·2000·256·2 = 2,048,000,000 fits below 2,147,483,647; with 4000 it reaches 4,096,000,000
  // and overflows.
  EXPECT_EQ(CheckedProduct32({2000, 2000, 256, 2}).value(), 2048000000);
  EXPECT_EQ(CheckedProduct32({4000, 2000, 256, 2}), std::nullopt);
  EXPECT_EQ(CheckedProduct({1000, 1000, 121, 2}).value(), 242000000u);
  EXPECT_EQ(CheckedProduct({1ull << 40, 1ull << 40}), std::nullopt);
}

}  // namespace orv
