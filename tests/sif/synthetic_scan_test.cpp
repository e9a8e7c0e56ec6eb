#include "sif/synthetic_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sif/reflectance.h"

namespace orv {
namespace {

TEST(SyntheticScan, SameOptionsSameBytesOtherSeedOtherNoise) {
  SyntheticScanOptions o;
  o.lines = 30;
  o.samples = 40;
  const auto a = SyntheticScan(o).FileBytes();
  EXPECT_EQ(SyntheticScan(o).FileBytes(), a);
  o.seed = 2;
  const auto b = SyntheticScan(o).FileBytes();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
}

TEST(SyntheticScan, DefaultsAreTheSampleFile) {
  const SyntheticScan scan{SyntheticScanOptions{}};
  EXPECT_EQ(scan.header().samples, 400);
  EXPECT_EQ(scan.header().lines, 300);
  EXPECT_EQ(scan.header().bands, 121);
  EXPECT_EQ(scan.bandTable().front().wavelength, 400.0f);
  EXPECT_EQ(scan.bandTable().back().wavelength, 1000.0f);
  EXPECT_EQ(scan.header().dataType, 0);
  EXPECT_EQ(scan.header().onDisk, 0);
}

// The counts look like a 12-bit camera's, and read back through the reflectance rule as the scene's
// reflectance within the noise.
TEST(SyntheticScan, CountsAreRealistic) {
  const SyntheticScan scan{SyntheticScanOptions{}};
  const auto [dmin, dmax] = std::minmax_element(scan.darkRef().begin(), scan.darkRef().end());
  const auto [wmin, wmax] = std::minmax_element(scan.whiteRef().begin(), scan.whiteRef().end());
  EXPECT_GE(*dmin, 185);
  EXPECT_LE(*dmax, 215);
  EXPECT_GE(*wmin, 3300);
  EXPECT_LE(*wmax, 4095);
  EXPECT_LT(*dmax - *dmin, 30);  // the references vary a little across the line
  EXPECT_GT(*dmax - *dmin, 3);

  const int n = 121, samples = 400;
  std::vector<std::uint8_t> line(scan.LineBytes());
  int compared = 0;
  for (int l = 0; l < 300; l += 23) {
    scan.Line(l, line);
    const auto* counts = reinterpret_cast<const std::uint16_t*>(line.data());
    for (int s = 0; s < samples; s += 17) {
      for (int b = 0; b < n; b += 10) {
        const std::size_t i = static_cast<std::size_t>(s) * n + b;
        ASSERT_LE(counts[i], 4095);
        const float r = Reflectance(counts[i], scan.darkRef()[i], scan.whiteRef()[i], scan.whiteCoeff()[b]);
        const float truth = scan.SceneReflectance(s, l, scan.bandTable()[b].wavelength);
        EXPECT_NEAR(r, truth, 0.02f + 0.02f * truth) << s << "," << l << "," << b;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

// The chart reads as a chart: a white, a black, a red and a blue patch where they should be, a grey ramp
// that rises from left to right, and a glint that is over range.
TEST(SyntheticScan, SceneHasPlausibleColours) {
  const SyntheticScan scan{SyntheticScanOptions{}};
  // Patch centres on the 6 x 4 chart (0.04..0.96 across, 0.04..0.74 down).
  const auto centre = [](int row, int col) {
    const int s = static_cast<int>((0.04 + (col + 0.5) * 0.92 / 6) * 400);
    const int l = static_cast<int>((0.04 + (row + 0.5) * 0.70 / 4) * 300);
    return std::pair{s, l};
  };
  const auto lab = [&](int row, int col) {
    auto [s, l] = centre(row, col);
    return scan.SceneLab(s, l);
  };
  EXPECT_GT(lab(3, 0).L, 90.0f);  // white
  EXPECT_LT(std::abs(lab(3, 0).a), 3.0f);
  EXPECT_LT(lab(3, 5).L, 25.0f);   // black
  EXPECT_GT(lab(2, 2).a, 30.0f);   // red
  EXPECT_LT(lab(2, 0).b, -20.0f);  // blue
  EXPECT_GT(lab(2, 3).b, 50.0f);   // yellow
  EXPECT_LT(lab(2, 1).a, -20.0f);  // green
  const float rampLeft = scan.SceneReflectance(30, 260, 550.0f);
  const float rampRight = scan.SceneReflectance(370, 260, 550.0f);
  EXPECT_LT(rampLeft, 0.1f);
  EXPECT_GT(rampRight, 0.8f);
  EXPECT_GT(scan.SceneReflectance(392, 293, 600.0f), 1.0f);  // glint
  // Foliage turns bright in the near infrared.
  auto [fs, fl] = centre(0, 3);
  EXPECT_GT(scan.SceneReflectance(fs, fl, 800.0f), 3 * scan.SceneReflectance(fs, fl, 650.0f));
}

TEST(SyntheticScan, ValidateRefusesWhatCannotBeWritten) {
  struct Case {
    const char* what;
    SyntheticScanOptions options;
  };
  const auto with = [](auto change) {
    SyntheticScanOptions o;
    change(o);
    return o;
  };
  const Case bad[] = {
      {"version 1.3", with([](auto& o) { o.version = 13; })},
      {"lab in 1.5", with([](auto& o) { o.version = 15, o.lab = true; })},
      {"on disk in 1.4", with([](auto& o) { o.version = 14, o.onDisk = true; })},
      {"1.4 with 61 bands", with([](auto& o) { o.version = 14, o.bands = 61; })},
      {"no lines", with([](auto& o) { o.lines = 0; })},
      {"too many samples", with([](auto& o) { o.samples = 65536; })},
      {"257 bands", with([](auto& o) { o.bands = 257; })},
      {"zero step", with([](auto& o) { o.stepNm = 0.0f; })},
  };
  for (const auto& c : bad) EXPECT_FALSE(SyntheticScan::Validate(c.options).empty()) << c.what;
  EXPECT_TRUE(SyntheticScan::Validate(SyntheticScanOptions{}).empty());
  EXPECT_TRUE(SyntheticScan::Validate(with([](auto& o) { o.version = 14; })).empty());
}

}  // namespace
}  // namespace orv
