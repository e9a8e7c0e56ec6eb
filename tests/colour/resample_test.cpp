#include "colour/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace orv {
namespace {

std::vector<float> Grid(float first, float step, int n) {
  std::vector<float> w(n);
  for (int i = 0; i < n; ++i) w[i] = first + step * static_cast<float>(i);
  return w;
}

// Band i holds 1000 + i, so the band a value came from can be read off the value.
std::vector<float> Numbered(std::size_t n) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 1000.0f + static_cast<float>(i);
  return s;
}

TEST(ResampleTo31, TheFiveCases) {
  struct Case {
    const char* what;
    std::vector<float> wavelengths;
    ColourGridCase expected;
    int firstBandStride;  // fixed cases: point i is band stride * i; 0 for the spline
  };
  std::vector<float> last1000p5 = Grid(400, 5, 121);
  last1000p5.back() = 1000.5f;
  const Case cases[] = {
      {"31 at 400..700", Grid(400, 10, 31), ColourGridCase::kDirect31, 1},
      {"121 at 400..1000", Grid(400, 5, 121), ColourGridCase::kEvery2nd121, 2},
      {"61 at 400..700", Grid(400, 5, 61), ColourGridCase::kEvery2nd61, 2},
      {"121 at 400..1000.5", last1000p5, ColourGridCase::kSpline, 0},
      {"81 at 380..780", Grid(380, 5, 81), ColourGridCase::kSpline, 0},
      {"117 at 420..1000", Grid(420, 5, 117), ColourGridCase::kFirst31, 1},
      {"120 at 400..995", Grid(400, 5, 120), ColourGridCase::kSpline, 0},
      {"31 at 399..699", Grid(399, 10, 31), ColourGridCase::kFirst31, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClassifyColourBands(c.wavelengths), c.expected);
    const std::vector<float> spectrum = Numbered(c.wavelengths.size());
    std::array<float, kColourPoints> out{};
    std::string error;
    ASSERT_TRUE(ResampleTo31(spectrum, c.wavelengths, out, &error)) << error;
    if (c.firstBandStride > 0) {
      for (int i = 0; i < kColourPoints; ++i) EXPECT_EQ(out[i], spectrum[c.firstBandStride * i]);
    }
  }
}

TEST(ResampleTo31, SplineFollowsTheSpectrumNotTheBandIndex) {
  // 400..1000.5 nm is no longer the fixed grid: 700 nm lies between bands, and a straight line in wavelength
  // is reproduced exactly by the spline.
  std::vector<float> w = Grid(400, 5, 121);
  w.back() = 1000.5f;
  std::vector<float> line(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) line[i] = w[i] / 1000.0f;
  std::array<float, kColourPoints> out{};
  ASSERT_TRUE(ResampleTo31(line, w, out));
  for (int i = 0; i < kColourPoints; ++i) EXPECT_NEAR(out[i], (400.0f + 10.0f * i) / 1000.0f, 1e-6f);
}

TEST(ResampleTo31, TablesThatCannotGiveAColour) {
  struct Case {
    const char* what;
    std::vector<float> wavelengths;
    std::string_view message;
  };
  const Case cases[] = {
      {"spline of 4 bands", {380, 500, 600, 720}, kTooFewSplinePointsMessage},
      {"20 bands above 420 nm", Grid(420, 10, 20), kTooFewBandsForColourMessage},
      {"no bands", {}, kTooFewBandsForColourMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckColourBands(c.wavelengths), c.message);
    EXPECT_FALSE(ColourGrid::Make(c.wavelengths).has_value());
    std::array<float, kColourPoints> out{};
    out.fill(-7.0f);
    std::string error;
    EXPECT_FALSE(ResampleTo31(Numbered(c.wavelengths.size()), c.wavelengths, out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(out[0], -7.0f);  // untouched
  }
  // Two bands at the same wavelength cannot carry a spline.
  std::vector<float> twice = Grid(380, 10, 41);
  twice[10] = twice[9];
  EXPECT_NE(CheckColourBands(twice).find(kSplineRejectedPrefix), std::string::npos);
  EXPECT_FALSE(ColourGrid::Make(twice).has_value());
  // Spectrum and table of different lengths.
  std::array<float, kColourPoints> out{};
  std::string error;
  EXPECT_FALSE(ResampleTo31(Numbered(30), Grid(400, 10, 31), out, &error));
  EXPECT_EQ(error, kSpectrumLengthMessage);
}

// Wavelength tables the spline cannot take are refused before the library sees them, with a message that
// names the band, whichever entry point the table comes through.
TEST(ResampleTo31, BadWavelengthTablesNameTheBand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string prefix(kSplineRejectedPrefix);
  struct Case {
    const char* what;
    std::vector<float> wavelengths;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, std::vector<float> w, std::string reason) {
    cases.push_back({what, std::move(w), prefix + reason});
  };
  std::vector<float> w = Grid(380, 10, 41);
  w[10] = w[9];
  add("repeated wavelength", w, "bands 9 and 10 have the same wavelength (470 nm).");
  w = Grid(380, 10, 41);
  w[7] = nan;
  add("NaN", w, "the wavelength of band 7 is not a number (NAN).");
  w = Grid(380, 10, 41);
  w.back() = inf;  // still "reaches 700 nm"
  add("infinite last", w, "the wavelength of band 40 is not a number (INF).");
  w = Grid(380, 10, 41);
  w.front() = -inf;
  add("minus infinity first", w, "the wavelength of band 0 is not a number (-INF).");
  add("out of order, with a repeat", {380.0f, 700.5f, 650.25f, 500.0f, 650.25f, 450.0f, 780.0f},
      "bands 2 and 4 have the same wavelength (650.25 nm).");
  add("decreasing stretch, repeat far apart", {400.0f, 690.0f, 600.0f, 500.0f, 450.0f, 400.0f, 700.0f},
      "bands 0 and 5 have the same wavelength (400 nm).");
  // Distinct, but so far from the rest that the library's scaled test cannot tell them apart.
  add("too close for the library", {380.0f, 400.0f, 500.0f, 600.0f, 3e38f},
      "bands 0 and 1 are too close in wavelength to tell apart (380 and 400 nm).");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ClassifyColourBands(c.wavelengths), ColourGridCase::kSpline);
    EXPECT_EQ(CheckColourBands(c.wavelengths), c.message);
    std::string error;
    EXPECT_FALSE(ColourGrid::Make(c.wavelengths, &error).has_value());
    EXPECT_EQ(error, c.message);

    const std::vector<float> spectrum(c.wavelengths.size(), 0.5f);
    std::array<float, kColourPoints> out{};
    out.fill(-7.0f);
    error.clear();
    EXPECT_FALSE(ResampleTo31(spectrum, c.wavelengths, out, &error));
    EXPECT_EQ(error, c.message);
    TPixelForReflect table(c.wavelengths.size());
    for (std::size_t i = 0; i < table.size(); ++i) table[i].wavelength = c.wavelengths[i];
    error.clear();
    EXPECT_FALSE(ResampleTo31(spectrum, table, out, &error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(out[0], -7.0f);  // untouched

    const std::vector<double> x(c.wavelengths.begin(), c.wavelengths.end()), y(x.size(), 0.5);
    std::vector<double> values(1, -7.0);
    error.clear();
    EXPECT_FALSE(ResampleSpectrum(x, y, std::vector<double>{500.0}, values, &error));
    EXPECT_EQ(error, c.message);
  }

  // A decreasing table: its first band lies above 400 nm, so the colour takes its first 31 bands and no spline
  // is built. Out of order within 400..700 nm is sorted first, as the spline requires.
  const std::vector<float> decreasing = Grid(780, -10, 41);
  EXPECT_EQ(ClassifyColourBands(decreasing), ColourGridCase::kFirst31);
  EXPECT_EQ(CheckColourBands(decreasing), "");
  const std::vector<float> unordered = {380.0f, 650.0f, 500.0f, 450.0f, 600.0f, 780.0f};
  EXPECT_EQ(CheckColourBands(unordered), "");
  std::array<float, kColourPoints> out{};
  std::string error;
  EXPECT_TRUE(ResampleTo31(std::vector<float>(unordered.size(), 0.25f), unordered, out, &error)) << error;
  EXPECT_FLOAT_EQ(out[15], 0.25f);
}

TEST(ResampleSpectrum, ValuesThatAreNotNumbersNameTheBand) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> out(1);
  std::string error;
  EXPECT_FALSE(ResampleSpectrum(std::vector<double>{400, 450, 500, 600, 700}, std::vector<double>{1, 2, 3, nan, 5},
                                std::vector<double>{500}, out, &error));
  EXPECT_EQ(error, std::string(kSplineRejectedPrefix) + "the value of band 3 is not a number (NAN).");
  std::array<float, kColourPoints> out31{};
  EXPECT_FALSE(ResampleTo31(std::vector<float>{0, 0, 0, 0, -std::numeric_limits<float>::infinity()},
                            std::vector<float>{390, 450, 550, 650, 710}, out31, &error));
  EXPECT_EQ(error, std::string(kSplineRejectedPrefix) + "the value of band 4 is not a number (-INF).");
}

TEST(ResampleSpectrum, EndDerivativesAreThreePointDerivatives) {
  // y = x^3 on 0..5. The parabola through the first three points has slope -2 at 0 and 4 at 1, so on [0, 1]
  // the Hermite piece is -2t + 3t^2, which is -0.25 at 0.5 (the cubic itself gives 0.125).
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  std::vector<double> y;
  for (double v : x) y.push_back(v * v * v);
  const std::vector<double> targets = {0.5, 4.5, -1.0};
  std::vector<double> values(3);
  ASSERT_TRUE(ResampleSpectrum(x, y, targets, values));
  EXPECT_DOUBLE_EQ(values[0], -0.25);
  // Mirror image at the other end: parabola through (3,27), (4,64), (5,125) has slopes 33 at 4 and 57 at 5.
  // The piece on [4, 5] is 64 + 33t + 2t^2 - 2t^3 ... evaluated at t = 0.5.
  const double c2 = 3 * (125.0 - 64.0) - 2 * 33.0 - 57.0;
  const double c3 = 2 * (64.0 - 125.0) + 33.0 + 57.0;
  EXPECT_DOUBLE_EQ(values[1], 64 + 0.5 * (33 + 0.5 * (c2 + 0.5 * c3)));
  // Outside the points the end piece goes on: -2t + 3t^2 at t = -1.
  EXPECT_DOUBLE_EQ(values[2], 5.0);
}

TEST(ResampleSpectrum, SortsThePointsAndAgreesInBothPrecisions) {
  const std::vector<double> x = {700, 400, 500, 650, 450, 600, 550};
  const std::vector<double> y = {0.9, 0.1, 0.3, 0.8, 0.2, 0.6, 0.4};
  std::vector<double> sortedX = x, sortedY(y.size());
  std::vector<std::size_t> order(x.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return x[a] < x[b]; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    sortedX[i] = x[order[i]];
    sortedY[i] = y[order[i]];
  }
  const std::vector<float> targetsF = {401.5f, 525.25f, 699.0f, 720.0f};
  const std::vector<double> targetsD(targetsF.begin(), targetsF.end());
  std::vector<double> unsorted(4), sorted(4);
  std::vector<float> single(4);
  ASSERT_TRUE(ResampleSpectrum(x, y, targetsD, unsorted));
  ASSERT_TRUE(ResampleSpectrum(sortedX, sortedY, targetsD, sorted));
  ASSERT_TRUE(ResampleSpectrum(x, y, targetsF, single));
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(unsorted[j], sorted[j]);
    EXPECT_EQ(single[j], static_cast<float>(sorted[j]));
  }
}

TEST(ResampleSpectrum, RefusesWhatTheLibraryWouldBendOrReject) {
  std::vector<double> out(1);
  const std::vector<double> target = {500};
  std::string error;
  // Four points would silently become a cubic spline in the library.
  EXPECT_FALSE(
      ResampleSpectrum(std::vector<double>{400, 500, 600, 700}, std::vector<double>{1, 2, 3, 4}, target, out, &error));
  EXPECT_EQ(error, kTooFewSplinePointsMessage);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ResampleSpectrum(std::vector<double>{400, 450, 500, 600, 700}, std::vector<double>{1, 2, nan, 4, 5},
                                target, out, &error));
  EXPECT_EQ(error.rfind(kSplineRejectedPrefix, 0), 0u);
  EXPECT_FALSE(ResampleSpectrum(std::vector<double>{400, 450, 450, 600, 700}, std::vector<double>{1, 2, 3, 4, 5},
                                target, out, &error));
  EXPECT_FALSE(ResampleSpectrum(std::vector<double>{400, 450, 500, 600, 700}, std::vector<double>{1, 2, 3, 4}, target,
                                out, &error));
  EXPECT_EQ(error, kSpectrumLengthMessage);
}

// The prepared grid of the reconstruction gives the library's values bit for bit, on tables of every kind:
// regular and irregular steps, unsorted tables, nodes that fall on colour points, flat stretches (where
// Akima's weights vanish), the smallest spline of five points and spectra that oscillate.
TEST(ColourGrid, PreparedSplineEqualsTheLibrarySplineBitForBit) {
  std::vector<std::vector<float>> tables = {Grid(380, 5, 81),
                                            Grid(400, 5, 121),
                                            Grid(390, 3.3f, 200),
                                            Grid(350, 70, 6),
                                            std::vector<float>{300, 420, 560, 690, 800},
                                            Grid(400, 10, 32)};
  tables[1].back() = 1000.5f;
  std::vector<float> irregular = Grid(395, 1, 40);
  for (std::size_t i = 0; i < irregular.size(); ++i) irregular[i] = 395.0f + 8.0f * i + (i % 3) * 1.7f;
  tables.push_back(irregular);
  // Unsorted in the middle; first and last still say "covers 400..700".
  std::vector<float> middle = Grid(390, 10, 39);
  std::mt19937 rng(7);
  std::shuffle(middle.begin(), middle.end(), rng);
  std::vector<float> shuffled = {380.0f};
  shuffled.insert(shuffled.end(), middle.begin(), middle.end());
  shuffled.push_back(780.0f);
  tables.push_back(shuffled);

  std::uniform_real_distribution<float> uniform(0.0f, 1.2f);
  for (const std::vector<float>& w : tables) {
    SCOPED_TRACE(w.size());
    ASSERT_EQ(ClassifyColourBands(w), ColourGridCase::kSpline);
    std::string error;
    const std::optional<ColourGrid> grid = ColourGrid::Make(w, &error);
    ASSERT_TRUE(grid.has_value()) << error;
    ColourGrid::Scratch scratch = grid->MakeScratch();
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<float> s(w.size());
      for (std::size_t i = 0; i < s.size(); ++i) {
        switch (trial % 4) {
          case 0:
            s[i] = uniform(rng);
            break;
          case 1:
            s[i] = (i / 7) % 2 ? 0.5f : 0.25f;
            break;  // flat stretches and steps
          case 2:
            s[i] = static_cast<float>(i % 2);
            break;  // zig-zag
          default:
            s[i] = std::sin(w[i] / 17.0f) * 0.5f + 0.5f;
            break;
        }
      }
      std::array<float, kColourPoints> expected{}, got{};
      ASSERT_TRUE(ResampleTo31(s, w, expected, &error)) << error;
      ASSERT_TRUE(grid->Resample(s.data(), got.data(), scratch));
      for (int i = 0; i < kColourPoints; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
            << "trial " << trial << " point " << i;
    }
  }
}

TEST(ColourGrid, ReadsOnlyTheBandsTheColourNeeds) {
  const std::optional<ColourGrid> fixed = ColourGrid::Make(Grid(400, 5, 121));
  ASSERT_TRUE(fixed);
  ASSERT_EQ(fixed->neededBands().size(), 31u);
  EXPECT_EQ(fixed->neededBands().front(), 0);
  EXPECT_EQ(fixed->neededBands().back(), 60);

  // 380..780 nm: the colour points need the curve from 395 to 705 nm, and two points either side.
  const std::vector<float> w = Grid(380, 5, 81);
  const std::optional<ColourGrid> spline = ColourGrid::Make(w);
  ASSERT_TRUE(spline);
  EXPECT_EQ(spline->neededBands().front(), 1);
  EXPECT_EQ(spline->neededBands().back(), 66);
  // Poisoning every other band does not change the result.
  std::vector<float> s(w.size(), std::numeric_limits<float>::quiet_NaN());
  for (int b : spline->neededBands()) s[b] = 0.01f * static_cast<float>(b);
  ColourGrid::Scratch scratch = spline->MakeScratch();
  std::array<float, kColourPoints> out{};
  ASSERT_TRUE(spline->Resample(s.data(), out.data(), scratch));
  EXPECT_NEAR(out[0], 0.01f * 4, 1e-6f);  // 400 nm is band 4
  // A needed value that is not finite is refused.
  s[spline->neededBands()[3]] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(spline->Resample(s.data(), out.data(), scratch));
}

}  // namespace
}  // namespace orv
