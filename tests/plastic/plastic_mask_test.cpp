#include "plastic/plastic_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/ini_file.h"
#include "classify_test_util.h"
#include "shell/system_config.h"
#include "sif/reflectance.h"

namespace orv {
namespace {

TEST(PlasticMaskBands, NearestBandIsStrictlyNearestFirstWinsAndIndex0BeyondAThousandNm) {
  const std::vector<float> bands = {1200.0f, 1205.0f, 1210.0f};
  struct Case {
    double target;
    int band;
  } cases[] = {
      {1203.0, 1},    // 3 nm from 1200, 2 nm from 1205
      {1202.5, 0},    // equally near 1200 and 1205: the first
      {1212.0, 2},
      {2209.0, 2},    // 999 nm away: still found
      {2210.0, 0},    // exactly 1000 nm: not strictly nearer than the start
      {-5000.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NearestBand(bands, c.target), c.band) << c.target;
  EXPECT_EQ(NearestBand({}, 1200.0), 0);
}

TEST(PlasticMaskBands, ListTextsAreWholeNanometresHalvesToEven) {
  const std::vector<float> w = {1202.5f, 1203.5f, 1199.6f, 950.49f};
  EXPECT_EQ(BandListTexts(w), (std::vector<std::string>{"1202", "1204", "1200", "950"}));
  EXPECT_EQ(MaskLimitText(1.0), "1.00");
  EXPECT_EQ(MaskLimitText(0.05), "0.05");
}

TEST(PlasticMaskRules, RatioAndThresholdAtTheirEdges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(RatioKeeps(0.5f, 0.0f, 1.0));   // denominator 0: always masked
  EXPECT_FALSE(RatioKeeps(0.0f, 0.0f, 1e300));
  EXPECT_TRUE(RatioKeeps(0.4f, 0.4f, 1.0));    // equal to the limit keeps
  EXPECT_FALSE(RatioKeeps(0.41f, 0.4f, 1.0));
  EXPECT_TRUE(RatioKeeps(0.39f, 0.4f, 1.0));
  // The quotient is taken in double: 0.3f / 0.1f is above 3 in double though float division rounds it to 3.
  EXPECT_FALSE(RatioKeeps(0.3f, 0.1f, 3.0));
  EXPECT_TRUE(RatioKeeps(0.3f, 0.1f, static_cast<double>(0.3f) / static_cast<double>(0.1f)));
  EXPECT_FALSE(RatioKeeps(static_cast<float>(nan), 0.5f, 1.0));

  EXPECT_FALSE(ThresholdKeeps(0.0f, 0.0f));  // reflectance 0 is masked even for a threshold of 0
  EXPECT_FALSE(ThresholdKeeps(0.0f, -1.0));
  EXPECT_TRUE(ThresholdKeeps(0.05f, static_cast<double>(0.05f)));  // equal keeps
  EXPECT_FALSE(ThresholdKeeps(0.0499f, 0.05));
  EXPECT_TRUE(ThresholdKeeps(-0.2f, -0.5));
  EXPECT_FALSE(ThresholdKeeps(static_cast<float>(nan), 0.0));
}

TEST(PlasticMaskImage, MasksFollowTheBandsOfEveryPixel) {
  const std::vector<float> wl = {950.0f, 1140.0f, 1200.0f};
  // Band 0: s * 100 (0 at column 0); band 1: 1000; band 2: 500 * l (line 2 equals band 1).
  auto image = test::NirImage(4, 4, wl, [](int s, int l, int b) -> std::uint16_t {
    return static_cast<std::uint16_t>(b == 0 ? s * 100 : b == 1 ? (s == 3 ? 0 : 1000) : 500 * l);
  });
  ASSERT_TRUE(image);
  const auto ratio = CreateRatioMask(*image, 2, 1, 1.0);
  ASSERT_TRUE(ratio.mask) << ratio.error;
  for (int l = 0; l < 4; ++l)
    for (int s = 0; s < 4; ++s) EXPECT_EQ(ratio.mask->Kept(s, l), s != 3 && l <= 2) << s << "," << l;
  EXPECT_EQ(ratio.mask->KeptCount(), 9u);
  EXPECT_EQ(ratio.mask->MaskedCount(), 7u);
  EXPECT_EQ(ratio.mask->mode, PlasticMaskMode::kRatio);
  EXPECT_EQ(ratio.mask->bandA, 2);
  EXPECT_EQ(ratio.mask->bandB, 1);

  const auto thr = CreatePlasticMask2(*image, 0, static_cast<double>(Reflectance(200, 0, 10000, 1.0f)));
  ASSERT_TRUE(thr.mask) << thr.error;
  for (int l = 0; l < 4; ++l)
    for (int s = 0; s < 4; ++s) EXPECT_EQ(thr.mask->Kept(s, l), s >= 1 && s * 100 >= 200) << s << "," << l;
  // The image window's three-byte form: three equal bytes.
  const auto bytes = thr.mask->ThreeByteRows();
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytes[3 * 2], 255);
  EXPECT_EQ(bytes[3 * 2 + 2], 255);
  EXPECT_EQ(bytes[3 * 1 + 1], 0);

  // Nothing masked by a threshold nobody reaches below, everything by one above every pixel.
  EXPECT_EQ(CreatePlasticMask2(*image, 1, 0.0).mask->MaskedCount(), 4u);  // the zero column only
  EXPECT_EQ(CreatePlasticMask2(*image, 1, 2.0).mask->KeptCount(), 0u);
}

TEST(PlasticMaskImage, RefusesWhatItCannotMask) {
  auto image = test::NirImage(2, 2, {950.0f, 1000.0f}, [](int, int, int) -> std::uint16_t { return 100; });
  ASSERT_TRUE(image);
  EXPECT_EQ(CreateRatioMask(*image, 0, 2, 1.0).error, "Band 2 is outside the image's 2 bands.");
  EXPECT_EQ(CreatePlasticMask2(*image, -1, 0.05).error, "Band -1 is outside the image's 2 bands.");
  EXPECT_FALSE(CreateRatioMask(*image, 0, 1, std::nan("")).mask);
  EXPECT_FALSE(CreatePlasticMask2(*image, 0, std::nan("")).mask);
}

TEST(PlasticMaskSettingsTest, DefaultsAndTheD2uWavelengths) {
  const PlasticMaskSettings d;
  EXPECT_EQ(d.mode(), PlasticMaskMode::kThreshold);
  EXPECT_EQ(d.wavelengthA, 1200.0f);
  EXPECT_EQ(d.wavelengthB, 1140.0f);
  EXPECT_EQ(d.thresholdWavelength, 950.0f);
  EXPECT_EQ(d.ratio, 1.0);
  EXPECT_EQ(d.threshold, 0.05);

  SystemConfig config;
  config.wl1PlasticMask = 1300.5;
  config.wl2PlasticMask = 1100.0;
  config.wltPlasticMask = 1000.0;
  const auto s = PlasticMaskSettings::FromConfig(config);
  EXPECT_EQ(s.wavelengthA, 1300.5f);
  EXPECT_EQ(s.wavelengthB, 1100.0f);
  EXPECT_EQ(s.thresholdWavelength, 1000.0f);
  EXPECT_EQ(s.mode(), PlasticMaskMode::kThreshold);
  EXPECT_EQ(s.threshold, 0.05);
}

}  // namespace
}  // namespace orv
