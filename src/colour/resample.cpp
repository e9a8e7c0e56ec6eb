/*
 * Resamples a pixel's spectrum onto the kColourPoints colour points, point i at kColourFirstNm +
 * kColourStepNm * i. Band tables of a recognised fixed layout are copied band for band at a
 * stride, and any other table goes through an Akima spline. The spline is either built by the
 * numerical library (ResampleSpectrum) or rebuilt for each spectrum by ColourGrid and AkimaGrid in
 * the library's own arithmetic; their Make works out the sorted wavelengths and the piece and
 * offset of each target once. SplinePointsProblem checks the wavelengths beforehand so that the
 * library is not left to refuse them. A grid is used only after Make succeeds, and a ColourGrid's
 * Resample needs a Scratch from MakeScratch of that same grid.
 */
#include "colour/resample.h"

#include <interpolation.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/number_format.h"

namespace orv {
namespace {

// ResampleWithLibrary, CheckColourBands and AkimaGrid::Make refuse fewer points than this before
// any spline is built.
constexpr std::size_t kMinSplinePoints = 5;

// Slope at t of the parabola through three points: the end derivatives of the Akima spline. Written term for
// term as the numerical library writes it, so that the prepared spline of ColourGrid gives the library's
// values bit for bit.
double DiffThreePoint(double t, double x0, double f0, double x1, double f1, double x2, double f2) {
  // Shifting by x0 puts the first point at 0, so the parabola is a*t*t + b*t + f0 and its slope is
  // 2*a*t + b. Example: (0,0), (1,1), (2,4) give a = (4 - 0 - 2*1)/(4 - 2) = 1, b = (1 - 0 - 1)/1
  // = 0, and a slope of 4 at t = 2.
  t = t - x0;
  x1 = x1 - x0;
  x2 = x2 - x0;
  const double a = (f2 - f0 - x2 / x1 * (f1 - f0)) / (x2 * x2 - x1 * x2);
  const double b = (f1 - f0 - a * (x1 * x1)) / x1;
  return 2 * a * t + b;
}

// A wavelength as a band table holds it (float32) when it is one, else in full.
std::string WavelengthText(double nm) {
  // When float rounding changes the wavelength, it is printed with all of its digits, so two close
  // wavelengths are never shown as the same text.
  const float f = static_cast<float>(nm);
  return static_cast<double>(f) == nm ? FormatShortest(f) : FormatShortest(nm);
}

std::string Rejected(std::string_view reason) { return std::string(kSplineRejectedPrefix).append(reason); }

template <typename Target, typename Value>
bool ResampleWithLibrary(std::span<const double> x, std::span<const double> y, std::span<const Target> targets,
                         std::span<Value> values, std::string* error) {
  auto fail = [&](std::string_view why) {
    if (error) *error = std::string(why);
    return false;
  };
  // Mismatched lengths are reported before the point count and the point checks.
  if (x.size() != y.size() || targets.size() != values.size()) return fail(kSpectrumLengthMessage);
  if (x.size() < kMinSplinePoints) return fail(kTooFewSplinePointsMessage);
  if (std::string why = SplinePointsProblem(x, y); !why.empty()) return fail(why);
  try {
    const auto n = static_cast<alglib::ae_int_t>(x.size());
    alglib::real_1d_array xa, ya;
    xa.setcontent(n, x.data());
    ya.setcontent(n, y.data());
    alglib::spline1dinterpolant spline;
    // The library builds the spline from all n points; the checks above are meant to ensure it
    // never refuses them.
    alglib::spline1dbuildakima(xa, ya, n, spline);
    // Results go out only when every target succeeded.
    std::vector<Value> out(targets.size());
    // With Value float, each double result is rounded once, here.
    for (std::size_t j = 0; j < targets.size(); ++j)
      out[j] = static_cast<Value>(alglib::spline1dcalc(spline, static_cast<double>(targets[j])));
    std::copy(out.begin(), out.end(), values.begin());
    return true;
  } catch (const alglib::ap_error& e) {
    // Not reached with points that passed SplinePointsProblem; kept so that a library refusal is never a crash.
    return fail(Rejected(e.msg));
  }
}

double ColourPointNm(int i) { return static_cast<double>(kColourFirstNm) + static_cast<double>(kColourStepNm) * i; }

bool Fail(std::string* error, std::string_view why) {
  if (error) *error = std::string(why);
  return false;
}

// Whether a table of `bands` bands reaches the last colour point's band.
bool HasPointBands(std::size_t bands, int stride) {
  // Example: stride 2 needs band 2 * 30 = 60, so the table must have at least 61 bands.
  return bands > static_cast<std::size_t>(stride) * (kColourPoints - 1);
}

// Colour point i is band stride * i.
bool FixedPointsTo31(std::span<const float> spectrum, int stride, std::array<float, kColourPoints>& out,
                     std::string* error) {
  // A fixed layout whose table stops short of the last point's band is refused, and out is left as
  // it was.
  if (!HasPointBands(spectrum.size(), stride)) return Fail(error, kTooFewBandsForColourMessage);
  // The two strides there are, each a loop of its own that the compiler can unroll.
  if (stride == 2)
    for (int i = 0; i < kColourPoints; ++i) out[i] = spectrum[2 * static_cast<std::size_t>(i)];
  else
    std::copy_n(spectrum.begin(), kColourPoints, out.begin());
  return true;
}

}  // namespace

std::string SplinePointsProblem(std::span<const double> x, std::span<const double> y) {
  const std::size_t n = x.size();
  // Non-finite wavelengths are reported before non-finite values, each with its index. y may be
  // empty, as CheckColourBands and AkimaGrid::Make pass it, and then only the wavelengths are
  // checked.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]))
      return Rejected(FormatWithTexts(FormatWithInts(kWavelengthNotFiniteFormat, {static_cast<long long>(i)}),
                                      {FormatShortest(x[i])}));
  for (std::size_t i = 0; i < y.size(); ++i)
    if (!std::isfinite(y[i]))
      return Rejected(
          FormatWithTexts(FormatWithInts(kValueNotFiniteFormat, {static_cast<long long>(i)}), {FormatShortest(y[i])}));
  // With fewer than two points there is no pair to compare.
  if (n < 2) return {};

  // The order the spline takes the points in; a band table is usually increasing already.
  const bool increasing = std::is_sorted(x.begin(), x.end());
  // order is filled only when x is out of order; point(k) gives the input index of the k-th
  // smallest wavelength.
  std::vector<std::size_t> order;
  if (!increasing) {
    order.resize(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // stable_sort keeps equal wavelengths in input order, so a repeat always shows up as
    // neighbours in sorted order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
  }
  auto point = [&](std::size_t k) { return increasing ? k : order[k]; };
  const double lo = x[point(0)], hi = x[point(n - 1)];
  // Each pair of neighbours in sorted order is checked. Division by hi - lo never sees zero: if lo
  // equals hi, every wavelength is equal, and the first pair returns at the repeat test before the
  // division.
  for (std::size_t k = 1; k < n; ++k) {
    // The pair is reported with the lower input index first, whatever their sorted order.
    const std::size_t a = std::min(point(k - 1), point(k)), b = std::max(point(k - 1), point(k));
    const auto ints = {static_cast<long long>(a), static_cast<long long>(b)};
    if (x[a] == x[b])
      return Rejected(FormatWithTexts(FormatWithInts(kWavelengthRepeatedFormat, ints), {WavelengthText(x[a])}));
    // The library's own test of distinct points, in its own terms.
    if ((x[point(k)] - lo) / (hi - lo) + 1 == (x[point(k - 1)] - lo) / (hi - lo) + 1)
      return Rejected(FormatWithTexts(FormatWithInts(kWavelengthsTooCloseFormat, ints),
                                      {WavelengthText(x[a]), WavelengthText(x[b])}));
  }
  return {};
}

// Double targets give double values; the float overload below rounds each value to float.
bool ResampleSpectrum(std::span<const double> x, std::span<const double> y, std::span<const double> targets,
                      std::span<double> values, std::string* error) {
  return ResampleWithLibrary(x, y, targets, values, error);
}

bool ResampleSpectrum(std::span<const double> x, std::span<const double> y, std::span<const float> targets,
                      std::span<float> values, std::string* error) {
  return ResampleWithLibrary(x, y, targets, values, error);
}

// Only the first and last wavelengths and the count are compared, exactly as floats, never the
// bands between. Example: 400 to 700 nm with 31 bands is kDirect31, the same range with 40 bands
// is kSpline, and a first band at 410 nm is kFirst31.
ColourGridCase ClassifyColourBands(float first, float last, std::size_t bandCount) {
  if (first == 400.0f && last == 700.0f && bandCount == 31) return ColourGridCase::kDirect31;
  if (first == 400.0f && last == 1000.0f && bandCount == 121) return ColourGridCase::kEvery2nd121;
  if (first == 400.0f && last == 700.0f && bandCount == 61) return ColourGridCase::kEvery2nd61;
  if (first <= 400.0f && last >= 700.0f) return ColourGridCase::kSpline;
  return ColourGridCase::kFirst31;
}

ColourGridCase ClassifyColourBands(std::span<const float> wavelengths) {
  // An empty table has no first or last wavelength to read.
  if (wavelengths.empty()) return ColourGridCase::kFirst31;
  return ClassifyColourBands(wavelengths.front(), wavelengths.back(), wavelengths.size());
}

std::vector<float> BandWavelengths(const TPixelForReflect& bandTable) {
  std::vector<float> w(bandTable.size());
  for (std::size_t i = 0; i < bandTable.size(); ++i) w[i] = bandTable[i].wavelength;
  return w;
}

std::string CheckColourBands(std::span<const float> wavelengths) {
  const ColourGridCase c = ClassifyColourBands(wavelengths);
  // A fixed layout needs only enough bands to reach the last point; any other table must pass the
  // spline's count and wavelength checks, with no values.
  if (const int stride = ColourPointStride(c); stride != 0)
    return HasPointBands(wavelengths.size(), stride) ? std::string() : std::string(kTooFewBandsForColourMessage);
  if (wavelengths.size() < kMinSplinePoints) return std::string(kTooFewSplinePointsMessage);
  const std::vector<double> x(wavelengths.begin(), wavelengths.end());
  return SplinePointsProblem(x, {});
}

bool ResampleTo31(std::span<const float> spectrum, std::span<const float> wavelengths,
                  std::array<float, kColourPoints>& out, std::string* error) {
  if (spectrum.size() != wavelengths.size()) return Fail(error, kSpectrumLengthMessage);
  const ColourGridCase c = ClassifyColourBands(wavelengths);
  // A fixed layout never calls the library, so it gives no spline error.
  if (const int stride = ColourPointStride(c); stride != 0) return FixedPointsTo31(spectrum, stride, out, error);
  std::vector<double> x(wavelengths.begin(), wavelengths.end());
  std::vector<double> y(spectrum.begin(), spectrum.end());
  std::array<double, kColourPoints> targets{}, values{};
  for (int i = 0; i < kColourPoints; ++i) targets[i] = ColourPointNm(i);
  // On failure, out keeps its previous contents.
  if (!ResampleSpectrum(x, y, targets, values, error)) return false;
  for (int i = 0; i < kColourPoints; ++i) out[i] = static_cast<float>(values[i]);
  return true;
}

bool ResampleTo31(std::span<const float> spectrum, const TPixelForReflect& bandTable,
                  std::array<float, kColourPoints>& out, std::string* error) {
  if (spectrum.size() != bandTable.size()) return Fail(error, kSpectrumLengthMessage);
  // Checked before front() and back() are read.
  if (bandTable.empty()) return Fail(error, kTooFewBandsForColourMessage);
  // The fixed cases need no list of the wavelengths.
  const ColourGridCase c =
      ClassifyColourBands(bandTable.front().wavelength, bandTable.back().wavelength, bandTable.size());
  if (const int stride = ColourPointStride(c); stride != 0) return FixedPointsTo31(spectrum, stride, out, error);
  // The case is classified again from the full list, which gives the same case for the same first,
  // last and count.
  return ResampleTo31(spectrum, BandWavelengths(bandTable), out, error);
}

std::optional<ColourGrid> ColourGrid::Make(std::span<const float> wavelengths, std::string* error) {
  // A table that CheckColourBands reports is never given a grid.
  std::string why = CheckColourBands(wavelengths);
  if (!why.empty()) {
    if (error) *error = std::move(why);
    return std::nullopt;
  }
  ColourGrid grid;
  grid.case_ = ClassifyColourBands(wavelengths);
  grid.bandCount_ = static_cast<int>(wavelengths.size());
  const int stride = ColourPointStride(grid.case_);
  if (stride == 0) {
    grid.PrepareSpline(wavelengths);
    return grid;
  }
  // For fixed layouts the needed bands are just the point bands, in increasing order.
  for (int i = 0; i < kColourPoints; ++i) grid.pointBands_[i] = stride * i;
  grid.neededBands_.assign(grid.pointBands_.begin(), grid.pointBands_.end());
  return grid;
}

void ColourGrid::PrepareSpline(std::span<const float> wavelengths) {
  const int n = bandCount_;
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0);
  // The wavelengths are distinct (checked), so the order is the one any sort gives.
  std::sort(order_.begin(), order_.end(), [&](int a, int b) { return wavelengths[a] < wavelengths[b]; });
  x_.resize(n);
  for (int k = 0; k < n; ++k) x_[k] = static_cast<double>(wavelengths[order_[k]]);

  // The piece of each colour point: the same search as the library's evaluation, over nodes 0..n-2.
  nodeLo_ = n;
  nodeHi_ = 0;
  for (int i = 0; i < kColourPoints; ++i) {
    const double t = ColourPointNm(i);
    int l = 0, r = n - 1;
    // Ends with r = l + 1 and x[l] < t <= x[r] when t lies inside the range. A t at or below x[0]
    // gives piece 0, and one above x[n-1] gives piece n-2, both extrapolated by offset_. Example:
    // x = 380, 400, 420 and t = 400 give piece 0 with offset 20.
    while (l != r - 1) {
      const int m = (l + r) / 2;
      if (x_[m] >= t)
        r = m;
      else
        l = m;
    }
    interval_[i] = l;
    offset_[i] = t - x_[l];
    nodeLo_ = std::min(nodeLo_, l);
    nodeHi_ = std::max(nodeHi_, l + 1);
  }
  // A node's derivative looks two points either way (the end derivatives look at the three end points,
  // which this range also covers).
  yLo_ = std::max(0, nodeLo_ - 2);
  yHi_ = std::min(n - 1, nodeHi_ + 2);
  // The range is mapped back to band indices and sorted, so the kernels compute reflectances in
  // band order.
  for (int k = yLo_; k <= yHi_; ++k) neededBands_.push_back(order_[k]);
  std::sort(neededBands_.begin(), neededBands_.end());
}

ColourGrid::Scratch ColourGrid::MakeScratch() const {
  Scratch s;
  // Fixed layouts copy bands and need no buffers.
  if (case_ == ColourGridCase::kSpline) {
    const std::size_t n = static_cast<std::size_t>(bandCount_);
    s.y.assign(n, 0.0);
    s.diff.assign(n, 0.0);
    s.w.assign(n, 0.0);
    s.d.assign(n, 0.0);
  }
  return s;
}

bool ColourGrid::Resample(const float* spectrum, float* out31, Scratch& scratch) const {
  if (case_ != ColourGridCase::kSpline) {
    for (int i = 0; i < kColourPoints; ++i) out31[i] = spectrum[pointBands_[i]];
    return true;
  }
  // The Akima spline of the library, step for step, on the part of the curve the colour points need.
  const int n = bandCount_;
  const double* x = x_.data();
  double* y = scratch.y.data();
  double* diff = scratch.diff.data();
  double* w = scratch.w.data();
  double* d = scratch.d.data();
  // Only bands in yLo_..yHi_ are read; a non-finite value there refuses the whole spectrum, while
  // one outside the range is never seen.
  for (int k = yLo_; k <= yHi_; ++k) {
    y[k] = static_cast<double>(spectrum[order_[k]]);
    if (!std::isfinite(y[k])) return false;
  }
  for (int k = yLo_; k < yHi_; ++k) diff[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
  for (int k = yLo_ + 1; k < yHi_; ++k) w[k] = std::fabs(diff[k] - diff[k - 1]);
  for (int k = nodeLo_; k <= nodeHi_; ++k) {
    // The first two and last two nodes take the end parabola's slope; an inner node takes its
    // neighbours' slopes weighted by the opposite w. When both weights are 0, as on locally
    // straight data, the slopes are weighted by the spacing instead.
    if (k <= 1) {
      d[k] = DiffThreePoint(x[k], x[0], y[0], x[1], y[1], x[2], y[2]);
    } else if (k >= n - 2) {
      d[k] = DiffThreePoint(x[k], x[n - 3], y[n - 3], x[n - 2], y[n - 2], x[n - 1], y[n - 1]);
    } else if (std::fabs(w[k - 1]) + std::fabs(w[k + 1]) != 0.0) {
      d[k] = (w[k + 1] * diff[k - 1] + w[k - 1] * diff[k]) / (w[k + 1] + w[k - 1]);
    } else {
      d[k] = ((x[k + 1] - x[k]) * diff[k - 1] + (x[k] - x[k - 1]) * diff[k]) / (x[k + 1] - x[k - 1]);
    }
  }
  for (int i = 0; i < kColourPoints; ++i) {
    const int l = interval_[i];
    const double delta = x[l + 1] - x[l];
    const double delta2 = delta * delta;
    const double delta3 = delta * delta2;
    // c2 and c3 make the cubic match y and d at both ends of the piece; it is then evaluated by
    // Horner's rule at the offset.
    const double c2 = (3.0 * (y[l + 1] - y[l]) - 2.0 * d[l] * delta - d[l + 1] * delta) / delta2;
    const double c3 = (2.0 * (y[l] - y[l + 1]) + d[l] * delta + d[l + 1] * delta) / delta3;
    const double t = offset_[i];
    // The double result is rounded to float only here, after the whole evaluation.
    out31[i] = static_cast<float>(y[l] + t * (d[l] + t * (c2 + t * c3)));
  }
  return true;
}

}  // namespace orv

namespace orv {

std::optional<AkimaGrid> AkimaGrid::Make(std::span<const double> x, std::span<const double> targets,
                                         std::string* error) {
  // Unlike ColourGrid, the grid is built for any targets, and the values are checked only for
  // count and wavelengths.
  if (x.size() < kMinSplinePoints) {
    if (error) *error = std::string(kTooFewSplinePointsMessage);
    return std::nullopt;
  }
  if (std::string why = SplinePointsProblem(x, {}); !why.empty()) {
    if (error) *error = std::move(why);
    return std::nullopt;
  }
  AkimaGrid g;
  const int n = static_cast<int>(x.size());
  g.order_.resize(x.size());
  std::iota(g.order_.begin(), g.order_.end(), 0);
  // The wavelengths were checked as distinct, so this sort gives the same order as a stable one.
  std::sort(g.order_.begin(), g.order_.end(), [&](int a, int b) { return x[a] < x[b]; });
  g.x_.resize(x.size());
  for (int k = 0; k < n; ++k) g.x_[k] = x[g.order_[k]];
  // The piece of each target: the same search as the library's evaluation, over nodes 0..n-2.
  for (const double t : targets) {
    int l = 0, r = n - 1;
    while (l != r - 1) {
      const int m = (l + r) / 2;
      if (g.x_[m] >= t)
        r = m;
      else
        l = m;
    }
    g.interval_.push_back(l);
    g.offset_.push_back(t - g.x_[l]);
  }
  return g;
}

bool AkimaGrid::Resample(std::span<const float> yIn, std::span<double> out) const {
  const int n = static_cast<int>(x_.size());
  // out may be longer than the target list; its extra entries are not written.
  if (yIn.size() != x_.size() || out.size() < interval_.size()) return false;
  // The Akima spline of the library, step for step (as ColourGrid::Resample, over every node).
  constexpr int kMax = 256;
  // Up to kMax points use stack buffers; more use one heap block of 4n doubles, split into four.
  double ybuf[kMax], diff[kMax], w[kMax], d[kMax];
  std::vector<double> heap;
  double* y = ybuf;
  double* df = diff;
  double* wt = w;
  double* dv = d;
  if (n > kMax) {
    heap.resize(4 * static_cast<std::size_t>(n));
    y = heap.data();
    df = y + n;
    wt = df + n;
    dv = wt + n;
  }
  const double* x = x_.data();
  for (int k = 0; k < n; ++k) {
    y[k] = static_cast<double>(yIn[static_cast<std::size_t>(order_[k])]);
    // A non-finite value returns before out is touched.
    if (!std::isfinite(y[k])) return false;
  }
  for (int k = 0; k < n - 1; ++k) df[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
  for (int k = 1; k < n - 1; ++k) wt[k] = std::fabs(df[k] - df[k - 1]);
  for (int k = 0; k < n; ++k) {
    if (k <= 1) {
      dv[k] = DiffThreePoint(x[k], x[0], y[0], x[1], y[1], x[2], y[2]);
    } else if (k >= n - 2) {
      dv[k] = DiffThreePoint(x[k], x[n - 3], y[n - 3], x[n - 2], y[n - 2], x[n - 1], y[n - 1]);
    } else if (std::fabs(wt[k - 1]) + std::fabs(wt[k + 1]) != 0.0) {
      dv[k] = (wt[k + 1] * df[k - 1] + wt[k - 1] * df[k]) / (wt[k + 1] + wt[k - 1]);
    } else {
      dv[k] = ((x[k + 1] - x[k]) * df[k - 1] + (x[k] - x[k - 1]) * df[k]) / (x[k + 1] - x[k - 1]);
    }
  }
  for (std::size_t i = 0; i < interval_.size(); ++i) {
    const int l = interval_[i];
    const double delta = x[l + 1] - x[l];
    const double delta2 = delta * delta;
    const double delta3 = delta * delta2;
    const double c2 = (3.0 * (y[l + 1] - y[l]) - 2.0 * dv[l] * delta - dv[l + 1] * delta) / delta2;
    const double c3 = (2.0 * (y[l] - y[l + 1]) + dv[l] * delta + dv[l + 1] * delta) / delta3;
    const double t = offset_[i];
    // Unlike ColourGrid::Resample, the value stays in double.
    out[i] = y[l] + t * (dv[l] + t * (c2 + t * c3));
  }
  return true;
}

}  // namespace orv
