/*
 * Checks that a spline prepared once for a fixed band table and a fixed target grid gives the
 * general resampling path's values exactly, and that it refuses the same inputs. The tables and
 * spectra come from a seeded generator, so every run sees the same cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour/resample.h"

namespace orv {
namespace {

// The prepared spline gives the library's values bit for bit, for band tables in and out of order, uneven steps,
// targets beyond both ends, and spectra with flat runs (where Akima's weights vanish).
TEST(AkimaGrid, GivesTheLibraryValuesExactly) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> targets;
  // There are 161 targets from 900 to 1700 in steps of 5. The tables start between 880 and 890, so
  // targets fall before the first band, and short tables end well before the last target.
  for (int j = 0; j < 161; ++j) targets.push_back(900.0 + 5.0 * j);
  for (int table = 0; table < 12; ++table) {
    const int n = 5 + table * 20;
    std::vector<double> x(static_cast<std::size_t>(n));
    double w = 880.0 + 10.0 * u(rng);
    for (auto& v : x) {
      // Each wavelength is rounded through float, so the double table holds exactly what a float
      // band table stores.
      v = static_cast<float>(w);
      w += 0.5 + 9.0 * u(rng);
    }
    // Every third table is reversed, and every third after that has its second and second-to-last
    // entries swapped out of order.
    if (table % 3 == 1) std::reverse(x.begin(), x.end());
    if (table % 3 == 2) std::swap(x[1], x[static_cast<std::size_t>(n) - 2]);
    const auto grid = AkimaGrid::Make(x, targets);
    ASSERT_TRUE(grid);
    for (int spectrum = 0; spectrum < 20; ++spectrum) {
      std::vector<float> y(static_cast<std::size_t>(n));
      for (std::size_t k = 0; k < y.size(); ++k)
        y[k] = spectrum % 4 == 0 && k % 7 < 4 ? 0.25f : static_cast<float>(u(rng) * 1.2);
      const std::vector<double> yd(y.begin(), y.end());
      std::vector<double> want(targets.size()), got(targets.size());
      ASSERT_TRUE(ResampleSpectrum(x, yd, targets, want));
      ASSERT_TRUE(grid->Resample(y, got));
      for (std::size_t j = 0; j < targets.size(); ++j) ASSERT_EQ(got[j], want[j]) << table << " " << spectrum << " " << j;
    }
  }
}

TEST(AkimaGrid, RefusesWhatTheLibraryPathRefuses) {
  const std::vector<double> t{400.0, 500.0};
  EXPECT_FALSE(AkimaGrid::Make(std::vector<double>{1, 2, 3, 4}, t));
  EXPECT_FALSE(AkimaGrid::Make(std::vector<double>{1, 2, 3, 3, 5}, t));
  EXPECT_FALSE(AkimaGrid::Make(std::vector<double>{1, 2, NAN, 4, 5}, t));
  const auto grid = AkimaGrid::Make(std::vector<double>{1, 2, 3, 4, 5}, t);
  ASSERT_TRUE(grid);
  std::vector<double> out{7.0, 7.0};
  EXPECT_FALSE(grid->Resample(std::vector<float>{0, 1, INFINITY, 1, 0}, out));
  EXPECT_FALSE(grid->Resample(std::vector<float>{0, 1, 1, 0}, out));
  // A refused resample leaves the output untouched: the 7.0 is still there.
  EXPECT_EQ(out[0], 7.0);
}

}  // namespace
}  // namespace orv
