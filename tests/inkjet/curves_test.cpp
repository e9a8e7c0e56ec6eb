#include "inkjet/curves.h"

#include <gtest/gtest.h>

#include <cmath>

#include "inkjet/chart_fixtures.h"
#include "inkjet/inkjet_image_util.h"

namespace orv {
namespace {

TPuntoArray Points(std::vector<float> x, std::vector<float> y) {
  TPuntoArray p;
  for (std::size_t i = 0; i < x.size(); ++i) p.push_back({x[i], y[i]});
  return p;
}
std::vector<float> Ys(const TPuntoArray& p) {
  std::vector<float> y;
  for (const TPunto& q : p) y.push_back(q.y);
  return y;
}

TEST(MakeMonotone, BridgesEveryDip) {
  struct Case {
    std::vector<float> x, y, expected;
  } cases[] = {
      {{0, 50, 100}, {10, 8, 12}, {8, 10, 12}},
      {{0, 20, 40, 60}, {5, 20, 15, 30}, {5, 20, 25, 30}},
      {{0, 25, 50, 75, 100}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},  // already rising
      {{0, 25, 50, 75, 100}, {1, 2, 2, 2, 5}, {1, 2, 2, 2, 5}},  // flat runs stay
      // A point above the last one: from the point before it, a straight line to the last.
      {{0, 10, 20, 30}, {1, 2, 9, 5}, {1, 2, 3.5f, 5}},
      // The first point above the last: held at the last value.
      {{0, 10, 20, 30}, {9, 9.5f, 10, 5}, {5, 5, 5, 5}},
      {{0, 10}, {3, 1}, {1, 1}},
      {{0}, {3}, {3}},
  };
  for (const Case& c : cases) {
    TPuntoArray p = Points(c.x, c.y);
    MakeMonotone(p);
    EXPECT_EQ(Ys(p), c.expected) << ::testing::PrintToString(c.y);
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].x, c.x[i]);
  }
}

TEST(MakeMonotone, DipWithoutRecoveryKeepsTheEarlierEnd) {
  // The last point lies below y1, so e keeps 1 and the dip at 2 is not bridged; step 3 then draws the tail.
  TPuntoArray p = Points({0, 10, 20, 30}, {1, 8, 6, 7});
  MakeMonotone(p);
  // j = 1 (8 > 7): from point 0 to the last.
  EXPECT_EQ(Ys(p), (std::vector<float>{1, 3, 5, 7}));
}

TEST(SmoothCurve, KernelOfHalfWidthTwo) {
  const std::vector<double> g = SmoothingKernel(2);
  ASSERT_EQ(g.size(), 5u);
  EXPECT_DOUBLE_EQ(g[2], 0.6);
  EXPECT_NEAR(g[1], 0.1948, 5e-5);
  EXPECT_NEAR(g[3], 0.1948, 5e-5);
  EXPECT_NEAR(g[0], 0.0067, 5e-5);
  EXPECT_TRUE(SmoothingKernel(0).empty());
}

TEST(SmoothCurve, ResamplesSmoothsInPlaceAndWritesBack) {
  // x = i * 100 / 7 as float32: the 101 samples fall between the points on both sides. Expected values from a
  // separate implementation of the same steps.
  std::vector<float> x;
  for (int i = 0; i < 8; ++i) x.push_back(static_cast<float>(i * 100.0 / 7));
  const std::vector<float> y = {20, 25, 33, 40, 48, 55, 61, 90};
  TPuntoArray p = Points(x, y);
  SmoothCurve(p, 2);
  const float expected2[] = {20.131118774414062f, 25.162220001220703f, 33.09428024291992f, 40.165618896484375f,
                             48.15447998046875f,  55.174617767333984f, 61.7690544128418f,  89.82047271728516f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p[static_cast<std::size_t>(i)].y, expected2[i]) << i;
  p = Points(x, y);
  SmoothCurve(p, 3);
  const float expected3[] = {20.175073623657227f, 25.18425941467285f, 33.076820373535156f, 40.16594696044922f,
                             48.131893157958984f, 55.15187072753906f, 61.97165298461914f,  89.3550796508789f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p[static_cast<std::size_t>(i)].y, expected3[i]) << i;
  // Nothing to smooth over: unchanged.
  TPuntoArray flat = Points({5, 5}, {1, 2});
  SmoothCurve(flat, 2);
  EXPECT_EQ(Ys(flat), (std::vector<float>{1, 2}));
}

TEST(CorrectCurve, LowersTheMasstoneAndPinsTheBackground) {
  TPuntoArray p = Points({0, 25, 50, 75, 100}, {20, 35, 30, 60, 0});
  float masstone = 25.0f;
  CorrectCurve(p, masstone, 80.0f);
  EXPECT_EQ(p.back().y, 80.0f);
  EXPECT_EQ(masstone, p.front().y);
  for (std::size_t i = 1; i + 1 < p.size(); ++i) EXPECT_GE(p[i].y, p[i - 1].y) << i;
  // A masstone below the first point stays.
  p = Points({0, 50, 100}, {30, 40, 50});
  masstone = 10.0f;
  CorrectCurve(p, masstone, 55.0f, {false, false, 2});
  EXPECT_EQ(masstone, 10.0f);
  EXPECT_EQ(Ys(p), (std::vector<float>{30, 40, 55}));
}

// A calibration chart of n levels drawn on an L*a*b* image: level i a vertical band of L* = level(i), masstone
// and background fields below. The pattern: levels 10 mm wide side by side, 1 pixel per mm.
struct LabChart {
  TPatternProfiles pattern;
  std::unique_ptr<SpectralImage> image;
};
LabChart MakeLabChart(int n, const std::function<float(int)>& level, float masstone, float background) {
  LabChart c;
  std::string xml = "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='" + std::to_string(10 * n + 9) +
                    "' mmy='39'/><Levels Height='10' Width='8' NLevels='" + std::to_string(n) + "'>";
  for (int i = 0; i < n; ++i) xml += "<L" + std::to_string(i) + " X='" + std::to_string(10 * i + 1) + "' Y='1' CV='0'/>";
  xml += "</Levels><References Height='10' Width='8' NLevels='2'><L0 X='1' Y='20' CV='0'/>"
         "<L1 X='11' Y='20' CV='0'/></References></PatternProfile>";
  EXPECT_TRUE(c.pattern.LoadFromText(xml).ok());
  c.image = test::HandMadeLabImage(10 * n + 10, 40, [=](int s, int l) {
    float L = 50.0f;
    if (l < 15) L = level(s / 10);
    else if (s < 10) L = masstone;
    else if (s < 20) L = background;
    return LabTriple{L, 0.0f, 0.0f};
  });
  return c;
}

// The drag that puts chart millimetres on pixels one to one: sqrt((d + 1)^2 + 1) / mm is close to 1.
CalibrationSquares Mark(const LabChart& c) {
  auto sq = PlaceCalibrationSquares(c.pattern, c.image.get(), 0, 0, c.pattern.mmx - 1, c.pattern.mmy - 1);
  EXPECT_TRUE(sq);
  return *sq;
}

TEST(PatternAnalysis, LightnessLevelsAndTheMasstoneWarning) {
  const LabChart c = MakeLabChart(10, [](int i) { return 20.5f + 7.0f * static_cast<float>(i); }, 22.0f, 95.0f);
  const ColorimetryTables tables;
  std::vector<int> progress;
  const PatternAnalysisResult r =
      AnalysePattern(Mark(c), CurveMode::kLightness, tables, {}, [&](int k) { progress.push_back(k); });
  ASSERT_TRUE(r.analysis) << r.error;
  const PatternAnalysis& an = *r.analysis;
  EXPECT_EQ(an.n, 10);
  ASSERT_EQ(an.raw.size(), 11u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(an.raw[static_cast<std::size_t>(i)].x, static_cast<float>(10 * i));
    EXPECT_FLOAT_EQ(an.raw[static_cast<std::size_t>(i)].y, 20.5f + 7.0f * static_cast<float>(i));
  }
  EXPECT_EQ(an.raw[10], (TPunto{100.0f, 95.0f}));
  EXPECT_EQ(an.warning, kMasstoneWarning);
  EXPECT_LE(an.masstone, 20.5f);
  EXPECT_EQ(an.background, 95.0f);
  EXPECT_EQ(an.curve.back().y, 95.0f);
  EXPECT_EQ(progress.size(), 10u);
  // Already increasing: the monotone steps change nothing, so the curve is exactly the smoothed one.
  TPuntoArray expected = an.raw;
  SmoothCurve(expected, 2);
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) EXPECT_EQ(an.curve[i].y, expected[i].y) << i;
  // No warning when the masstone is darker than level 0.
  const LabChart d = MakeLabChart(3, [](int i) { return 30.0f + 10.0f * static_cast<float>(i); }, 25.0f, 90.0f);
  const PatternAnalysisResult r2 = AnalysePattern(Mark(d), CurveMode::kLightness, tables);
  ASSERT_TRUE(r2.analysis);
  EXPECT_TRUE(r2.analysis->warning.empty());
  EXPECT_EQ(r2.analysis->masstone, 25.0f);
  EXPECT_EQ(r2.analysis->raw[1].x, static_cast<float>(100.0 / 3));
}

TEST(PatternAnalysis, RefusesWhatItCannotMeasure) {
  const LabChart c = MakeLabChart(3, [](int) { return 40.0f; }, 30.0f, 90.0f);
  const ColorimetryTables tables;
  EXPECT_EQ(AnalysePattern(Mark(c), CurveMode::kReflectanceMean, tables).error, kLabImageModeError);
  EXPECT_EQ(AnalysePattern(Mark(c), CurveMode::kKubelkaMunk, tables).error, kLabImageModeError);
  EXPECT_EQ(AnalysePattern(CalibrationSquares{}, CurveMode::kLightness, tables).error, kNoLevelSquaresError);
  CalibrationSquares noRefs = Mark(c);
  noRefs.background.reset();
  EXPECT_EQ(AnalysePattern(noRefs, CurveMode::kLightness, tables).error, kNoReferenceSquaresError);
  // A spectral scan of 15 bands has none from 15 on.
  const auto narrow = test::HandMadeImage(40, 40, [](int, int, int) { return std::uint16_t{600}; }, 0, 0, 15);
  auto sq = Mark(c);
  for (TLevelSquareS& s : sq.levels) s.image = narrow.get();
  sq.masstone->image = sq.background->image = narrow.get();
  EXPECT_EQ(AnalysePattern(sq, CurveMode::kReflectanceMean, tables).error, kNoBandsError);
  EXPECT_TRUE(AnalysePattern(sq, CurveMode::kLightness, tables).analysis);
}

double KubelkaMunkReference(double Rm, double Rg, double R) {
  const double a = 1 + (1 - Rm) * (1 - Rm) / (2 * Rm);
  const double d = 1 - (2 * a - R) * Rg;
  const double R0 = d != 0 ? (R - Rg) / d : 0;
  const double v = (R - R0) * (1 / Rg - R0);
  return v > 0 && Rg != R0 ? std::sqrt(v) : 0;
}

// Spectral chart: every pixel of a field has the same spectrum, count = 100 + 1000 * reflectance.
struct SpectralChart {
  TPatternProfiles pattern;
  std::unique_ptr<SpectralImage> image;
};
SpectralChart MakeSpectralChart(int bands, const std::function<double(int field, int band)>& refl) {
  SpectralChart c;
  const int n = 3;
  std::string xml = "<PatternProfile><Info Firm='1' Version='1' Description='' mmx='39' mmy='39'/>"
                    "<Levels Height='10' Width='8' NLevels='3'>";
  for (int i = 0; i < n; ++i) xml += "<L" + std::to_string(i) + " X='" + std::to_string(10 * i + 1) + "' Y='1' CV='0'/>";
  xml += "</Levels><References Height='10' Width='8' NLevels='2'><L0 X='1' Y='20' CV='0'/>"
         "<L1 X='11' Y='20' CV='0'/></References></PatternProfile>";
  EXPECT_TRUE(c.pattern.LoadFromText(xml).ok());
  // Field 0..2 levels, 3 masstone, 4 background.
  c.image = test::HandMadeImage(
      40, 40,
      [=](int s, int l, int b) {
        const int field = l < 15 ? std::min(s / 10, 2) : (s < 10 ? 3 : 4);
        return static_cast<std::uint16_t>(std::lround(100 + 1000 * refl(field, b)));
      },
      0, 0, bands);
  return c;
}

TEST(PatternAnalysis, KubelkaMunkTransmittanceOverBands15To55) {
  // Masstone 0.05 .. 0.09, background 0.8 .. 0.9, levels between; band 20 has a black background.
  auto refl = [](int field, int band) {
    const double t = band / 60.0;
    switch (field) {
      case 3: return 0.05 + 0.04 * t;
      case 4: return band == 20 ? 0.0 : 0.8 + 0.1 * t;
      default: return 0.1 + 0.2 * field + 0.05 * t;
    }
  };
  const SpectralChart c = MakeSpectralChart(61, refl);
  const ColorimetryTables tables;
  auto sq = PlaceCalibrationSquares(c.pattern, c.image.get(), 0, 0, 38, 38);
  ASSERT_TRUE(sq);
  const PatternAnalysisResult r = AnalysePattern(*sq, CurveMode::kKubelkaMunk, tables);
  ASSERT_TRUE(r.analysis) << r.error;
  const PatternAnalysis& an = *r.analysis;
  EXPECT_EQ(an.masstone, 0.0f);
  EXPECT_EQ(an.background, 1.0f);
  EXPECT_EQ(an.raw.back(), (TPunto{100.0f, 1.0f}));
  EXPECT_TRUE(an.warning.empty());
  auto measured = [&](int field, int band) {
    return static_cast<double>(static_cast<float>((std::lround(100 + 1000 * refl(field, band)) - 100) / 1000.0));
  };
  for (int i = 0; i < 3; ++i) {
    double sum = 0.0;
    for (int b = 15; b <= 55; ++b) {
      const double Rm = measured(3, b), Rg = measured(4, b), R = measured(i, b);
      sum += Rg > 0 ? KubelkaMunkReference(Rm, Rg, R) : 0.0;
    }
    EXPECT_NEAR(an.raw[static_cast<std::size_t>(i)].y, sum / 41.0, 1e-6) << i;
  }
  // 30 bands: only bands 15 .. 29 count.
  const SpectralChart narrow = MakeSpectralChart(30, refl);
  sq = PlaceCalibrationSquares(narrow.pattern, narrow.image.get(), 0, 0, 38, 38);
  const PatternAnalysisResult rn = AnalysePattern(*sq, CurveMode::kKubelkaMunk, tables);
  ASSERT_TRUE(rn.analysis) << rn.error;
  double sum = 0.0;
  for (int b = 15; b <= 29; ++b) sum += measured(4, b) > 0 ? KubelkaMunkReference(measured(3, b), measured(4, b), measured(1, b)) : 0.0;
  EXPECT_NEAR(rn.analysis->raw[1].y, sum / 15.0, 1e-6);
  // Reflectance mean of the same chart: bands 15 .. 55.
  const PatternAnalysisResult rm = AnalysePattern(*PlaceCalibrationSquares(c.pattern, c.image.get(), 0, 0, 38, 38),
                                                  CurveMode::kReflectanceMean, tables);
  ASSERT_TRUE(rm.analysis);
  double m = 0.0;
  for (int b = 15; b <= 55; ++b) m += measured(2, b);
  EXPECT_NEAR(rm.analysis->raw[2].y, m / 41.0, 1e-6);
}

CurveSet Curve(CurveMode mode, std::vector<float> y, float masstone, float background) {
  CurveSet c;
  c.mode = mode;
  const int n = static_cast<int>(y.size()) - 1;
  for (int i = 0; i <= n; ++i) c.curve.push_back({static_cast<float>(i * 100.0 / n), y[static_cast<std::size_t>(i)]});
  c.masstone = masstone;
  c.background = background;
  return c;
}

TEST(InverseCurve, FindsTheAcquiredLevelOfEachResponse) {
  const TPuntoArray acq = Points({0, 25, 50, 75, 100}, {20, 40, 40, 60, 80});
  TPuntoArray work = Points(std::vector<float>(10, 0.0f), {30, 50, 80, 90, 10, 40, -100, -150, 70, 55});
  InverseCurve(acq, work);
  EXPECT_FLOAT_EQ(work[0].x, 12.5f);  // nearest is point 0 (tied with 1, the first wins): up to point 1
  EXPECT_EQ(work[1].x, 0.0f);         // nearest is point 1, and the next point is as high: 0
  EXPECT_EQ(work[2].x, 100.0f);       // the last point
  EXPECT_EQ(work[3].x, 100.0f);       // above the last
  EXPECT_EQ(work[4].x, 0.0f);         // below the first point: its x
  EXPECT_EQ(work[5].x, 0.0f);         // on a flat run: 0
  EXPECT_EQ(work[6].x, -100.0f);      // y <= -100 is copied
  EXPECT_EQ(work[7].x, -150.0f);
  EXPECT_FLOAT_EQ(work[8].x, 87.5f);   // at or above its nearest point 3: towards point 4
  EXPECT_FLOAT_EQ(work[9].x, 68.75f);  // below its nearest point 3: from point 2
}

TEST(ControlPoints, ThreePointsOnTenLevels) {
  const CurveSet acq = Curve(CurveMode::kLightness, {20, 28, 36, 44, 52, 60, 68, 76, 84, 92, 100}, 20, 100);
  const CurveSet ref = Curve(CurveMode::kLightness, {20, 28, 36, 44, 52, 60, 68, 76, 84, 92, 100}, 20, 100);
  const PSControlPointsResult r = CreatePSControlPoints(acq, &ref, 3, false);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.points.size(), 3u);
  // Identity: x of work point c is the level itself, t = 0, 5, 10.
  EXPECT_EQ(r.points[0], (PSControlPoint{0, 0}));
  EXPECT_EQ(r.points[1], (PSControlPoint{128, 128}));  // 127.5 rounds half to even
  EXPECT_EQ(r.points[2], (PSControlPoint{255, 255}));
  const PSControlPointsResult r16 = CreatePSControlPoints(acq, &ref, 16, false);
  ASSERT_EQ(r16.points.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r16.points[static_cast<std::size_t>(i)].in, i * 17);
}

TEST(ControlPoints, RescalingAndErrors) {
  const CurveSet acq = Curve(CurveMode::kLightness, {10, 30, 50, 70, 90}, 10, 90);
  const CurveSet ref = Curve(CurveMode::kLightness, {20, 35, 50, 65, 80}, 20, 80);
  // Rescaled, the reference spans the acquired masstone .. background: identity again.
  const PSControlPointsResult r = CreatePSControlPoints(acq, &ref, 5, true);
  ASSERT_TRUE(r.error.empty());
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(r.work[static_cast<std::size_t>(i)].x, 25.0f * i, 1e-4) << i;
  // Not rescaled: reference 35 is acquired level 31.25 -> 79.6875 -> 80.
  const PSControlPointsResult plain = CreatePSControlPoints(acq, &ref, 5, false);
  EXPECT_EQ(plain.points[1].out, 80);
  EXPECT_EQ(CreatePSControlPoints(acq, nullptr, 5, false).error, kReferenceNotLoadedError);
  EXPECT_EQ(CreatePSControlPoints(CurveSet{}, &ref, 5, false).error, kReferenceNotLoadedError);
  const CurveSet other = Curve(CurveMode::kReflectanceMean, {20, 35, 50, 65, 80}, 20, 80);
  EXPECT_EQ(CreatePSControlPoints(acq, &other, 5, false).error, kDifferentModesExportError);
  const CurveSet flatRef = Curve(CurveMode::kLightness, {20, 35, 50, 65, 80}, 50, 50);
  EXPECT_EQ(CreatePSControlPoints(acq, &flatRef, 5, true).error, kRescaleRefusedError);
  EXPECT_TRUE(CreatePSControlPoints(acq, &flatRef, 5, false).error.empty());
  // Kubelka-Munk ignores rescaling.
  const CurveSet km = Curve(CurveMode::kKubelkaMunk, {0.1f, 0.3f, 0.5f, 0.7f, 1}, 0, 1);
  const CurveSet kmFlat = Curve(CurveMode::kKubelkaMunk, {0.1f, 0.3f, 0.5f, 0.7f, 1}, 1, 1);
  EXPECT_TRUE(CreatePSControlPoints(km, &kmFlat, 5, true).error.empty());
}

TEST(ControlPoints, OutputsClampToTheByteRange) {
  // The work x above 100 or below 0 (a copied y <= -100) must not wrap around.
  const CurveSet acq = Curve(CurveMode::kLightness, {-300, -200, 50, 60, 200}, -300, 200);
  const CurveSet ref = Curve(CurveMode::kLightness, {-300, -200, 50, 60, 200}, -300, 200);
  CurveSet wide = acq;
  wide.curve.back().x = 140.0f;
  const PSControlPointsResult r = CreatePSControlPoints(wide, &ref, 5, false);
  ASSERT_TRUE(r.error.empty());
  EXPECT_EQ(r.points.front().out, 0);
  EXPECT_EQ(r.points.back().out, 255);
}

}  // namespace
}  // namespace orv
