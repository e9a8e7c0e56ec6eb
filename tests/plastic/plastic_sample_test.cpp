// The plastics sample scan: the default threshold mask (reflectance 0.05 at 950 nm) removes the belt and keeps
// every flake, and each polymer shows its own overtone bands.
#include "plastic/plastic_sample.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plastic_test_util.h"

namespace orv {
namespace {

int NearestBand(const SpectralImage& image, float nm) {
  int best = 0;
  for (int b = 1; b < image.bands(); ++b)
    if (std::fabs(image.bandTable()[static_cast<std::size_t>(b)].wavelength - nm) <
        std::fabs(image.bandTable()[static_cast<std::size_t>(best)].wavelength - nm))
      best = b;
  return best;
}

TEST(PlasticSample, TheDefaultMaskRemovesTheBeltAndKeepsTheFlakes) {
  const auto image = test::OpenOrNull(test::BinDir() / "plastics.sif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bands(), 250);
  EXPECT_EQ(image->bandTable().front().wavelength, 900.0f);
  EXPECT_NEAR(image->bandTable().back().wavelength, 1696.8f, 1e-3f);
  const PlasticSample scene{PlasticSampleOptions{}};
  const int b950 = NearestBand(*image, 950.0f);
  std::vector<float> r(static_cast<std::size_t>(image->bands()));
  int belt = 0, flakes[kPlasticPolymers] = {};
  for (int l = 0; l < image->lines(); ++l)
    for (int s = 0; s < image->samples(); ++s) {
      bool over = false;
      ASSERT_TRUE(image->ReadSpectrum(s, l, r, over));
      const int m = scene.MaterialAt(s, l);
      if (m == kPlasticBelt) {
        // A pixel the flake covers less than half of may still be kept; one it does not touch is belt.
        if (scene.SceneReflectance(s, l, b950) < 0.04f) {
          EXPECT_LT(r[static_cast<std::size_t>(b950)], 0.05f) << s << ", " << l;
          ++belt;
        }
      } else {
        EXPECT_GE(r[static_cast<std::size_t>(b950)], 0.05f) << s << ", " << l;
        ++flakes[m];
      }
    }
  EXPECT_GT(belt, image->samples() * image->lines() / 3);
  for (const int n : flakes) EXPECT_GT(n, 2000);
}

TEST(PlasticSample, EachPolymerAbsorbsAtItsOwnBands) {
  const PlasticSample scene{PlasticSampleOptions{}};
  // Reference cells of the first row: PP, PE, PET, PS at their centres.
  const auto at = [&](int cell, float nm) {
    const int b = static_cast<int>(std::lround((nm - 900.0f) / 3.2f));
    return scene.SceneReflectance(cell * PlasticSample::kCell + 20, 20, b);
  };
  // Depth of a band against the mean of its shoulders.
  const auto depth = [&](int cell, float nm, float shoulder) {
    return 1.0f - at(cell, nm) / (0.5f * (at(cell, nm - shoulder) + at(cell, nm + shoulder)));
  };
  EXPECT_GT(depth(1, 1416, 60), depth(0, 1416, 60));  // PE's CH2 combination band
  EXPECT_GT(depth(0, 1195, 40), depth(1, 1195, 40));  // PP's CH3 second overtone
  EXPECT_GT(depth(2, 1660, 30), 0.2f);                 // PET's aromatic first overtone
  EXPECT_GT(depth(3, 1680, 25), 0.2f);                 // PS's aromatic first overtone
  EXPECT_GT(depth(3, 1143, 30), depth(1, 1143, 30));   // PS's aromatic second overtone
}

}  // namespace
}  // namespace orv
