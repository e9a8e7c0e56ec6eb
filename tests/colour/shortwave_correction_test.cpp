#include "colour/shortwave_correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "image/export_test_util.h"
#include "sif/sif_file.h"
#include "sif/sif_test_util.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// A small counts image built by hand: wavelengths, one dark, white and coefficient per band (the same in every
// column), and counts(s, l, b).
struct HandCube {
  int samples = 1;
  int lines = 1;
  std::vector<float> wavelengths;
  std::function<std::uint16_t(int b)> dark = [](int) { return std::uint16_t{100}; };
  // white - dark = 1024: every reflectance (c - 100) / 1024 is exact in single precision.
  std::function<std::uint16_t(int b)> white = [](int) { return std::uint16_t{1124}; };
  std::function<float(int b)> coeff = [](int) { return 1.0f; };
  std::function<std::uint16_t(int s, int l, int b)> counts = [](int, int, int) { return std::uint16_t{600}; };

  int bands() const { return static_cast<int>(wavelengths.size()); }

  SpectralImageParts Parts() const {
    const int n = bands();
    SpectralImageParts parts;
    parts.header.lines = static_cast<std::uint16_t>(lines);
    parts.header.samples = static_cast<std::uint16_t>(samples);
    parts.header.bands = n;
    parts.header.widthMm = 10.0f;
    parts.header.lengthMm = 20.0f;
    parts.header.SetName("cube");
    parts.header.SetComments("short-wave test");
    parts.bandTable.resize(n);
    for (int b = 0; b < n; ++b) {
      parts.bandTable[b].wavelength = wavelengths[b];
      parts.bandTable[b].pixel = static_cast<std::uint16_t>(3 * b + 1);
      parts.whiteCoeff.push_back(coeff(b));
    }
    for (int s = 0; s < samples; ++s)
      for (int b = 0; b < n; ++b) {
        parts.darkRef.push_back(dark(b));
        parts.whiteRef.push_back(white(b));
      }
    auto cube = ImageBlock::Allocate(static_cast<std::size_t>(samples) * lines * n * 2);
    auto* c = reinterpret_cast<std::uint16_t*>(cube->data());
    for (int l = 0; l < lines; ++l)
      for (int s = 0; s < samples; ++s)
        for (int b = 0; b < n; ++b) c[(static_cast<std::size_t>(l) * samples + s) * n + b] = counts(s, l, b);
    parts.cube = std::move(*cube);
    return parts;
  }

  std::unique_ptr<SpectralImage> InMemory() const { return SpectralImage::Create(Parts()); }

  // Written as a version 1.6 file that opens file-backed.
  std::unique_ptr<SpectralImage> FileBacked(const std::filesystem::path& path) const {
    SpectralImageParts parts = Parts();
    parts.header.onDisk = 1;
    EXPECT_EQ(WriteSif16(path, parts.header, parts.bandTable, parts.whiteCoeff, parts.darkRef, parts.whiteRef,
                         parts.cube.span()),
              SifWriteError::kNone);
    auto opened = SpectralImage::Open(path);
    EXPECT_TRUE(opened.image && opened.image->onDisk());
    return std::move(opened.image);
  }
};

std::vector<float> Wavelengths(float first, float step, int n) {
  std::vector<float> w(n);
  for (int b = 0; b < n; ++b) w[b] = first + step * static_cast<float>(b);
  return w;
}

// The counts of the corrected file, pixel (s, l).
std::vector<std::uint16_t> CorrectedPixel(const std::filesystem::path& file, int s, int l) {
  auto opened = SpectralImage::Open(file);
  EXPECT_NE(opened.image, nullptr);
  if (!opened.image) return {};
  const SpectralImage& image = *opened.image;
  std::vector<std::uint8_t> line(image.LineBytes());
  EXPECT_TRUE(image.ReadLine(l, line));
  std::vector<std::uint16_t> out(image.bands());
  std::memcpy(out.data(), line.data() + static_cast<std::size_t>(s) * image.bands() * 2, out.size() * 2);
  return out;
}

ShortWaveSettings Settings(float first, int degree, bool smooth, bool full = false) {
  ShortWaveSettings s;
  s.firstWavelength = first;
  s.curveDegree = degree;
  s.smooth = smooth;
  s.fullSpectrum = full;
  return s;
}

TEST(ShortWaveSettings, StartAtTheInitialValues) {
  const ShortWaveSettings s = CurrentShortWaveSettings();
  EXPECT_EQ(s.firstWavelength, 450.0f);
  EXPECT_EQ(s.curveDegree, 2);
  EXPECT_TRUE(s.smooth);
  EXPECT_FALSE(s.fullSpectrum);
}

TEST(GaussianKernel, WeightsSumToOneAndFallOffAsTheGaussian) {
  const auto w = GaussianKernel(3.0f);
  double sum = 0.0;
  for (float v : w) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  for (int j = 0; j < 15; ++j) EXPECT_EQ(w[j], w[30 - j]) << j;
  EXPECT_NEAR(w[14] / w[15], std::exp(-1.0 / 18.0), 1e-6);
  EXPECT_NEAR(w[0] / w[15], std::exp(-225.0 / 18.0), 1e-9);
  for (float sigma : {0.0f, -1.0f}) {
    const auto identity = GaussianKernel(sigma);
    for (int j = 0; j < 31; ++j) EXPECT_EQ(identity[j], j == 15 ? 1.0f : 0.0f);
  }
}

TEST(SmoothSeries, ExtendsTheEndsAndKeepsConstantsAndLines) {
  const auto w = GaussianKernel(3.0f);
  // A constant stays (to the rounding of the weights' sum), however short the series.
  for (int n : {1, 2, 5, 40}) {
    std::vector<float> v(n, 0.37f), out(n);
    SmoothSeries(v, w, out);
    for (float o : out) EXPECT_NEAR(o, 0.37f, 1e-7f) << n;
  }
  // An impulse far from the ends spreads into the kernel itself.
  std::vector<float> impulse(61, 0.0f), out(61);
  impulse[30] = 1.0f;
  SmoothSeries(impulse, w, out);
  for (int i = 15; i <= 45; ++i) EXPECT_FLOAT_EQ(out[i], w[45 - i]) << i;
  EXPECT_EQ(out[14], 0.0f);
  // A line is kept wherever the kernel does not reach an end; at the ends the extension pulls it flat.
  std::vector<float> line(50);
  for (int i = 0; i < 50; ++i) line[i] = 0.01f * static_cast<float>(i);
  std::vector<float> smoothed(50);
  SmoothSeries(line, w, smoothed);
  for (int i = 15; i < 35; ++i) EXPECT_NEAR(smoothed[i], line[i], 1e-6f) << i;
  EXPECT_GT(smoothed[0], 0.0f);
  // Only as many values as asked for, each the same as in the full result.
  std::vector<float> firstFour(4);
  SmoothSeries(line, w, firstFour);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(firstFour[i], smoothed[i]);
}

TEST(GaussJordan, SolvesWithFullPivotingAndReportsSingularMatrices) {
  // The largest element is off the diagonal, so rows and columns are interchanged.
  std::vector<double> a = {0, 2, 1, 1, 1, 8, 3, 0, 1};
  const std::vector<double> original = a;
  std::vector<double> b = {2 * 1 + 1 * 3, 1 + 1 + 8 * 3, 3 * 1 + 3};  // x = (1, 1, 3)
  ASSERT_EQ(GaussJordan(a, b, 3), std::nullopt);
  EXPECT_NEAR(b[0], 1.0, 1e-12);
  EXPECT_NEAR(b[1], 1.0, 1e-12);
  EXPECT_NEAR(b[2], 3.0, 1e-12);
  // a now holds the inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double p = 0.0;
      for (int k = 0; k < 3; ++k) p += original[i * 3 + k] * a[k * 3 + j];
      EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
  std::vector<double> zero(4, 0.0), rhs(2, 1.0);
  EXPECT_EQ(GaussJordan(zero, rhs, 2).value_or(""), kGaussJordanSingularText);
  std::vector<double> dependent = {1, 2, 2, 4}, rhs2 = {1, 2};
  EXPECT_EQ(GaussJordan(dependent, rhs2, 2).value_or(""), kGaussJordanSingularText);
  std::vector<double> tiny = {1e-320, 0, 0, 1e-320}, rhs3 = {1, 1};
  EXPECT_EQ(GaussJordan(tiny, rhs3, 2).value_or(""), kGaussJordan2SingularText);
}

TEST(PolyFit, LeastSquaresAndItsRefusals) {
  std::vector<double> c;
  // Three points of no line: the best line is flat at their mean.
  const std::vector<double> x = {0, 1, 2}, y = {0, 0.3, 0};
  ASSERT_EQ(PolyFit(x, y, 2, c), std::nullopt);
  EXPECT_NEAR(c[0], 0.1, 1e-15);
  EXPECT_NEAR(c[1], 0.0, 1e-15);
  EXPECT_EQ(PolyFit(x, y, 0, c).value_or(""), kPolyFitNoTermsText);
  // Two equal abscissae cannot carry a line.
  const std::vector<double> same = {1, 1};
  EXPECT_TRUE(PolyFit(same, y, 2, c).has_value());
}

// The edge cases of a 31-band 400..700 nm image: the first band above first - 1 nm, m = degree + 2 points at the
// rounded band step; images of any band count up to 256.
TEST(ShortWavePlan, FirstBandAndFitPoints) {
  struct Case {
    std::vector<float> wavelengths;
    ShortWaveSettings settings;
    int k;
    std::vector<double> x;
  };
  const Case cases[] = {
      {Wavelengths(400, 10, 31), Settings(450, 2, true), 5, {450, 460, 470, 480}},
      {Wavelengths(400, 10, 31), Settings(410, 1, true), 1, {410, 420, 430}},
      {Wavelengths(400, 10, 31), Settings(449.5f, 5, false), 5, {449.5, 459.5, 469.5, 479.5, 489.5, 499.5, 509.5}},
      {Wavelengths(400, 10, 31), Settings(450.5f, 1, false), 5, {450.5, 460.5, 470.5}},
      {Wavelengths(400, 10, 31), Settings(451.5f, 1, false), 6, {451.5, 461.5, 471.5}},
      {Wavelengths(400, 10, 31), Settings(300, 1, false), 0, {300, 310, 320}},
      {Wavelengths(403.3f, 9.6f, 20), Settings(450, 1, false), 5, {450, 460, 470}},
      {Wavelengths(400, 2.5f, 256), Settings(420, 3, true), 8, {420, 422, 424, 426, 428}},  // 2.5 rounds to 2
      {Wavelengths(400, 3.5f, 100), Settings(420, 1, true), 6, {420, 424, 428}},            // 3.5 rounds to 4
      {Wavelengths(400, 10, 31), Settings(670, 2, true), 27, {670, 680, 690, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x.front());
    const auto r = PlanShortWaveCorrection(c.wavelengths, false, c.settings);
    ASSERT_TRUE(r.plan) << r.message;
    EXPECT_EQ(r.plan->k, c.k);
    EXPECT_EQ(r.plan->m, c.settings.curveDegree + 2);
    EXPECT_EQ(r.plan->x, c.x);
  }
}

TEST(ShortWavePlan, RefusesWhatItCannotCorrect) {
  struct Case {
    std::vector<float> wavelengths;
    bool lab;
    ShortWaveSettings settings;
    const char* message;
  };
  const Case cases[] = {
      {Wavelengths(400, 10, 31), true, Settings(450, 2, true),
       "The short-wave correction needs an image of counts, not an L*a*b* image"},
      {Wavelengths(400, 10, 31), false, Settings(702, 2, true), "No band above 701 nm: nothing to fit from 702 nm"},
      {Wavelengths(400, 10, 31), false, Settings(680, 2, true),
       "A curve of degree 2 needs 4 bands from 680 nm on; the image has 3"},
      {Wavelengths(400, 10, 31), false, Settings(650, 5, true),
       "A curve of degree 5 needs 7 bands from 650 nm on; the image has 6"},
      {Wavelengths(400, 10, 1), false, Settings(300, 1, true),
       "A curve of degree 1 needs 3 bands from 300 nm on; the image has 1"},
      {Wavelengths(400, 0.4f, 31), false, Settings(400, 2, true),
       "The band step rounds to 0 nm: no fit points can be placed"},
      {Wavelengths(400, 0.5f, 31), false, Settings(400, 2, true),
       "The band step rounds to 0 nm: no fit points can be placed"},
      {{400, NAN, 420, 430, 440}, false, Settings(400, 2, true),
       "The band step rounds to 0 nm: no fit points can be placed"},
      {Wavelengths(400, 10, 31), false, Settings(450, 0, true), "The curve degree must be 1 to 5, not 0"},
      {Wavelengths(400, 10, 31), false, Settings(450, 6, true), "The curve degree must be 1 to 5, not 6"},
      {Wavelengths(400, 10, 31), false, Settings(NAN, 2, true), "The first wavelength is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = PlanShortWaveCorrection(c.wavelengths, c.lab, c.settings);
    EXPECT_FALSE(r.plan);
    EXPECT_EQ(r.message, c.message);
  }
}

// One pixel through the whole correction, without smoothing, with counts worked out by hand. Bands 400..700 nm,
// first wavelength 450 nm (k = 5), dark 100, white 1124. The fit bands hold 100 + P(t), t = b - 5, with P of the
// fit's degree, so the fit gives P back and the bands below get 100 + P(-5..-1); the bands below k hold junk (7)
// and the bands past the fit points 4242, written unchanged.
TEST(ShortWaveCorrection, ExtrapolatesPolynomialsOfEveryDegreeExactly) {
  struct Case {
    int degree;
    std::function<double(double)> p;
    std::vector<int> expected;  // bands 0..4
  };
  const Case cases[] = {
      {1, [](double t) { return 1000 + 40 * t; }, {900, 940, 980, 1020, 1060}},
      {2, [](double t) { return 1000 + 10 * t + 3 * t * t; }, {1125, 1108, 1097, 1092, 1093}},
      {3, [](double t) { return 2000 + t * t * t + 5 * t; }, {1950, 2016, 2058, 2082, 2094}},
      {4, [](double t) { return 3000 + t * t * t * t - 20 * t; }, {3825, 3436, 3241, 3156, 3121}},
      {5, [](double t) { return 5000 + t * t * t * t * t + 2 * t * t * t * t; }, {3225, 4588, 5019, 5100, 5101}},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degree);
    HandCube cube;
    cube.wavelengths = Wavelengths(400, 10, 31);
    const int m = c.degree + 2;
    cube.counts = [&](int, int, int b) -> std::uint16_t {
      if (b < 5) return 7;
      if (b >= 5 + m) return 4242;
      return static_cast<std::uint16_t>(100 + c.p(b - 5));
    };
    const auto image = cube.InMemory();
    ASSERT_NE(image, nullptr);
    const ShortWaveResult r = CorrectShortWave(*image, Settings(450, c.degree, false), dir / "out.sif");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.k, 5);
    const auto out = CorrectedPixel(r.file, 0, 0);
    ASSERT_EQ(out.size(), 31u);
    for (int b = 0; b < 5; ++b) EXPECT_EQ(out[b], c.expected[b]) << "band " << b;
    for (int b = 5; b < 31; ++b) EXPECT_EQ(out[b], cube.counts(0, 0, b)) << "band " << b;
  }
}

// Single pixels of a 5-band 400..440 nm image with the first wavelength 410 (k = 1, only band 0 is rebuilt) and a
// straight line through bands 1..3, worked out by hand.
TEST(ShortWaveCorrection, BackToCountsClampsAndKeepsWhatIsNotANumber) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> counts;  // bands 1..3 (band 0 holds 7, band 4 holds 9)
    std::uint16_t dark;
    std::uint16_t white;
    float coeff0;  // white coefficient of band 0
    int expected;  // band 0
  };
  const Case cases[] = {
      // 0, 0.3, 0 (of 1000): the best line is flat at 0.1.
      {"least squares", {100, 400, 100}, 100, 1100, 1.0f, 200},
      {"coefficient scales back", {100, 400, 100}, 100, 1100, 0.5f, 300},
      // Rising by 0.5 a band: -0.5 at band 0 becomes 0, the dark count.
      {"negative is dark", {100, 600, 1100}, 100, 1100, 1.0f, 100},
      // Falling by 20000 counts a band from 60000: 80000 is clamped.
      {"clamped high", {60000, 40000, 20000}, 0, 65535, 1.0f, 65535},
      // A white coefficient of 0 gives no count: the raw one stays.
      {"coefficient 0", {100, 400, 100}, 100, 1100, 0.0f, 7},
      // White not above dark: every reflectance is 0 and so is the line, giving the dark count.
      {"white at dark", {500, 600, 700}, 100, 100, 1.0f, 100},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandCube cube;
    cube.wavelengths = Wavelengths(400, 10, 5);
    cube.dark = [&](int) { return c.dark; };
    cube.white = [&](int) { return c.white; };
    cube.coeff = [&](int b) { return b == 0 ? c.coeff0 : 1.0f; };
    cube.counts = [&](int, int, int b) -> std::uint16_t { return b == 0 ? 7 : b == 4 ? 9 : c.counts[b - 1]; };
    const auto image = cube.InMemory();
    ASSERT_NE(image, nullptr);
    const ShortWaveResult r = CorrectShortWave(*image, Settings(410, 1, false), dir / "out.sif");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.k, 1);
    const auto out = CorrectedPixel(r.file, 0, 0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(std::vector<std::uint16_t>(out.begin() + 1, out.end()),
              (std::vector<std::uint16_t>{c.counts[0], c.counts[1], c.counts[2], 9}));
  }
}

// Smoothing: the fit points come from the smoothed reflectance; with "Full Spectrum" the bands from k on are the
// smoothed reflectance turned back into counts, otherwise the raw counts.
TEST(ShortWaveCorrection, SmoothingAndFullSpectrum) {
  TempFolder dir;
  HandCube cube;
  cube.wavelengths = Wavelengths(400, 10, 31);
  // Flat at 612 (0.5 of 1024 above dark) from 450 nm on, junk below: the smoothed series stays flat.
  cube.counts = [](int, int, int b) -> std::uint16_t { return b < 5 ? 3000 : 612; };
  auto image = cube.InMemory();
  for (bool full : {false, true}) {
    const ShortWaveResult r = CorrectShortWave(*image, Settings(450, 2, true, full), dir / "flat.sif");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(CorrectedPixel(r.file, 0, 0), std::vector<std::uint16_t>(31, 612)) << full;
  }
  // A spike at 500 nm: outside the fit points' reach it changes nothing without the full spectrum, and with it
  // spreads over its neighbours.
  cube.counts = [](int, int, int b) -> std::uint16_t { return b == 25 ? 5000 : b < 5 ? 3000 : 612; };
  image = cube.InMemory();
  const ShortWaveResult plain = CorrectShortWave(*image, Settings(450, 2, true, false), dir / "plain.sif");
  const ShortWaveResult full = CorrectShortWave(*image, Settings(450, 2, true, true), dir / "full.sif");
  ASSERT_TRUE(plain.ok && full.ok);
  const auto p = CorrectedPixel(plain.file, 0, 0);
  const auto f = CorrectedPixel(full.file, 0, 0);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(p[b], 612) << b;  // the spike is 20 bands past the first fit point
  for (int b = 5; b < 31; ++b) EXPECT_EQ(p[b], cube.counts(0, 0, b)) << b;
  // Full: the spike's 4388 counts above the floor spread by the kernel: w[15] of them stay at band 25.
  const auto w = GaussianKernel(3.0f);
  EXPECT_EQ(f[25], 612 + std::lround(4388 * w[15]));
  EXPECT_EQ(f[24], 612 + std::lround(4388 * w[14]));
  EXPECT_EQ(f[10], 612 + std::lround(4388 * w[0]));
  EXPECT_EQ(f[9], 612);
}

// The whole file: the header as the image holds it, band table, coefficients, references, and the same counts
// whether the image is in memory or read from its data file; an image of 61 bands, past any fixed buffer of 31.
TEST(ShortWaveCorrection, InMemoryAndFileBackedWriteTheSameFile) {
  TempFolder dir;
  HandCube cube;
  cube.samples = 6;
  cube.lines = 4;
  cube.wavelengths = Wavelengths(400, 5, 61);
  cube.dark = [](int b) { return static_cast<std::uint16_t>(90 + b % 7); };
  cube.white = [](int b) { return static_cast<std::uint16_t>(3000 + 13 * b); };
  cube.coeff = [](int b) { return 0.9f + 0.001f * static_cast<float>(b); };
  cube.counts = [](int s, int l, int b) {
    return static_cast<std::uint16_t>(200 + (s * 37 + l * 101 + b * b * 3 + s * l * b) % 2500);
  };
  const auto memory = cube.InMemory();
  const auto backed = cube.FileBacked(dir / "scan.sif");
  ASSERT_TRUE(memory && backed);
  for (const ShortWaveSettings& settings :
       {Settings(450, 2, true), Settings(430, 5, true, true), Settings(410, 3, false), Settings(460, 1, false)}) {
    SCOPED_TRACE(settings.curveDegree);
    const ShortWaveResult a = CorrectShortWave(*memory, settings, dir / "a.sif");
    const ShortWaveResult b = CorrectShortWave(*backed, settings, dir / "b.sif");
    ASSERT_TRUE(a.ok && b.ok) << a.message << b.message;
    auto bytesA = ReadBytes(a.file);
    auto bytesB = ReadBytes(b.file);
    ASSERT_EQ(bytesA.size(), bytesB.size());
    ASSERT_EQ(bytesA.size(), 288u + 16 * 61 + 4 * 6 * 61 + 2 * 6 * 4 * 61);
    // The held headers differ only in the file-backed flag (offset 8 + 148).
    EXPECT_EQ(bytesA[8 + 148], 0);
    EXPECT_EQ(bytesB[8 + 148], 1);
    bytesB[8 + 148] = 0;
    EXPECT_EQ(bytesA, bytesB);
    // Everything before the pixels is the source file's.
    const auto source = ReadBytes(dir / "scan.sif");
    const std::size_t dataOffset = 288 + 16 * 61 + 4 * 6 * 61;
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + dataOffset, ReadBytes(b.file).begin()));
    // Bands past the fit that are not smoothed into the output keep their counts.
    const auto pixel = CorrectedPixel(a.file, 5, 3);
    if (!settings.fullSpectrum) {
      for (int band = 40; band < 61; ++band) EXPECT_EQ(pixel[band], cube.counts(5, 3, band)) << band;
    }
  }
}

// Nothing is written before a refusal, and a failed write keeps a file already under the name.
TEST(ShortWaveCorrection, RefusalsAndFailuresLeaveTheTargetAsItWas) {
  TempFolder dir;
  HandCube cube;
  cube.wavelengths = Wavelengths(400, 10, 31);
  cube.samples = 50;
  cube.lines = 40;
  const auto image = cube.InMemory();
  ASSERT_NE(image, nullptr);
  const std::vector<std::uint8_t> before = {'o', 'l', 'd'};
  WriteBytes(dir / "keep.sif", before);
  ShortWaveResult r = CorrectShortWave(*image, Settings(702, 2, true), dir / "keep.sif");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "No band above 701 nm: nothing to fit from 702 nm");
  EXPECT_EQ(ReadBytes(dir / "keep.sif"), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.sif"});

  r = CorrectShortWave(*image, Settings(450, 2, true), dir / "missing" / "x.sif");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Cannot create file " + (dir / "missing" / "x.sif").string());

  // The extension becomes ".sif".
  r = CorrectShortWave(*image, Settings(450, 2, true), dir / "named.dat");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.file, dir / "named.sif");
  std::filesystem::remove(dir / "named.sif");

  // A disk that fills up halfway through the pixels.
  const auto path = dir / "keep.sif";
  test::ExpectCleanFailureOnFullDisk(20000, [&] {
    const ShortWaveResult failed = CorrectShortWave(*image, Settings(450, 2, true), path);
    return !failed.ok && failed.message == "Data not saved... Probably disk full!";
  });
  EXPECT_EQ(ReadBytes(dir / "keep.sif"), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.sif"});
}

TEST(ShortWaveCorrection, SavePresetIsTheDataFileWithC) {
  EXPECT_EQ(CorrectedImagePreset("/data/scans/leaf.sif"), std::filesystem::path("/data/scans/leaf_c.sif"));
  EXPECT_EQ(CorrectedImagePreset("/data/scans/leaf.v2.sif"), std::filesystem::path("/data/scans/leaf.v2_c.sif"));
  EXPECT_EQ(CorrectedImagePreset("/data/leaf"), std::filesystem::path("/data/leaf_c.sif"));
}

}  // namespace
}  // namespace orv
