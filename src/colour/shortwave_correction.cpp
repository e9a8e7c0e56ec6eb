/*
 * Replaces the bands below a chosen wavelength of a counts image with a polynomial fitted to the
 * reflectances from that wavelength on, and writes the result as a new SIF file.
 * PlanShortWaveCorrection checks the settings against the band table once and fixes the fit points
 * and band positions. CorrectPixel then turns one pixel's counts into reflectances, may smooth
 * them with a Gaussian kernel, fits through PolyFit and GaussJordan, extrapolates to the lower
 * bands and converts back to counts. CorrectShortWave runs it line by line into a SifWriter that
 * replaces nothing until Commit. The current settings are a file-level value copied whole in and
 * out by the two accessors.
 */
#include "colour/shortwave_correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/number_format.h"
#include "common/rounding.h"
#include "image/export_file.h"
#include "sif/reflectance.h"
#include "sif/sif_file.h"
#include "sif/spectral_image.h"

namespace orv {
namespace {

ShortWaveSettings g_settings;

// Middle index of the kernel; for example, a kernel of 7 entries has its centre at 3.
constexpr int kCentre = kSmoothKernelSize / 2;
constexpr int kMinDegree = 1;
constexpr int kMaxDegree = 5;

}  // namespace

ShortWaveSettings CurrentShortWaveSettings() { return g_settings; }
void SetCurrentShortWaveSettings(const ShortWaveSettings& settings) { g_settings = settings; }

// A sigma that is not positive, including NaN, gives a kernel that passes the centre value
// through. Otherwise each weight is exp(-d²/2σ²), then all are divided by their sum. With sigma 1,
// the neighbours at distance 1 start at about 0.607 against the centre's 1.
std::array<float, kSmoothKernelSize> GaussianKernel(float sigma) {
  std::array<float, kSmoothKernelSize> w{};
  if (!(sigma > 0.0f)) {
    w[kCentre] = 1.0f;
    return w;
  }
  const double twoSigma2 = 2.0 * static_cast<double>(sigma) * static_cast<double>(sigma);
  float sum = 0.0f;
  for (int j = 0; j < kSmoothKernelSize; ++j) {
    const double d = j - kCentre;
    w[j] = j == kCentre ? 1.0f : static_cast<float>(std::exp(-(d * d) / twoSigma2));
    sum += w[j];
  }
  for (float& v : w) v /= sum;
  return w;
}

// Indexes past either end are clamped onto the first or last value, so edge values repeat. Only
// min(out, v) entries are computed, and clamping always uses the whole of v. An empty v computes
// nothing.
void SmoothSeries(std::span<const float> v, const std::array<float, kSmoothKernelSize>& kernel, std::span<float> out) {
  const int n = static_cast<int>(v.size());
  const int count = std::min(static_cast<int>(out.size()), n);
  for (int i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int j = 0; j < kSmoothKernelSize; ++j) {
      const int index = std::clamp(i + j - kCentre, 0, n - 1);
      sum += static_cast<double>(kernel[j]) * static_cast<double>(v[index]);
    }
    out[i] = static_cast<float>(sum);
  }
}

// Solves a x = b in place: b receives the solution and the row-major n x n matrix a its inverse.
// Each pivot row is swapped into row pcol, so one set of flags marks both used rows and used
// columns.
std::optional<std::string> GaussJordan(std::span<double> a, std::span<double> b, int n) {
  if (n < 1 || a.size() < static_cast<std::size_t>(n) * n || b.size() < static_cast<std::size_t>(n))
    return std::string(kGaussJordanSingularText);
  std::vector<int> used(n, 0), rowOf(n), colOf(n);
  auto at = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * n + c]; };
  for (int i = 0; i < n; ++i) {
    // Full pivoting: the largest element among the rows and columns not yet used.
    double big = 0.0;
    int prow = -1, pcol = -1;
    for (int r = 0; r < n; ++r) {
      if (used[r]) continue;
      for (int c = 0; c < n; ++c) {
        if (used[c]) continue;
        const double magnitude = std::fabs(at(r, c));
        if (magnitude > big) {  // a NaN never wins
          big = magnitude;
          prow = r;
          pcol = c;
        }
      }
    }
    // No usable pivot: every remaining element is zero or NaN, or the largest is infinite.
    if (prow < 0 || !std::isfinite(big)) return std::string(kGaussJordanSingularText);
    used[pcol] = 1;
    if (prow != pcol) {
      for (int c = 0; c < n; ++c) std::swap(at(prow, c), at(pcol, c));
      std::swap(b[prow], b[pcol]);
    }
    rowOf[i] = prow;
    colOf[i] = pcol;
    const double pivot = at(pcol, pcol);
    const double inverse = 1.0 / pivot;
    // For example, a pivot so small that its reciprocal overflows counts as singular.
    if (pivot == 0.0 || !std::isfinite(inverse)) return std::string(kGaussJordan2SingularText);
    // Setting the diagonal to 1 and then scaling the row builds the inverse inside a without a
    // separate identity matrix.
    at(pcol, pcol) = 1.0;
    for (int c = 0; c < n; ++c) at(pcol, c) *= inverse;
    b[pcol] *= inverse;
    for (int r = 0; r < n; ++r) {
      if (r == pcol) continue;
      const double factor = at(r, pcol);
      at(r, pcol) = 0.0;
      for (int c = 0; c < n; ++c) at(r, c) -= at(pcol, c) * factor;
      b[r] -= b[pcol] * factor;
    }
  }
  // Undo the column interchanges on the inverse (the solution b needs none: rows were swapped onto the diagonal).
  for (int i = n - 1; i >= 0; --i) {
    if (rowOf[i] == colOf[i]) continue;
    for (int r = 0; r < n; ++r) std::swap(at(r, rowOf[i]), at(r, colOf[i]));
  }
  return std::nullopt;
}

// Least squares through the normal equations: normal[i][j] sums x^(i+j) and c[i] sums x^i·y, so c
// comes back as coefficients of ascending powers. For two terms at x = 0, 1, 2 the matrix is [[3,
// 3], [3, 5]]. With fewer points than terms the matrix is singular.
std::optional<std::string> PolyFit(std::span<const double> x, std::span<const double> y, int terms,
                                   std::vector<double>& c) {
  if (terms < 1) return std::string(kPolyFitNoTermsText);
  const std::size_t n = static_cast<std::size_t>(terms);
  const std::size_t points = std::min(x.size(), y.size());
  std::vector<double> normal(n * n, 0.0);
  c.assign(n, 0.0);
  std::vector<double> powers(2 * n - 1);
  for (std::size_t p = 0; p < points; ++p) {
    double power = 1.0;
    for (double& value : powers) {
      value = power;
      power *= x[p];
    }
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) normal[i * n + j] += powers[i + j];
      c[i] += powers[i] * y[p];
    }
  }
  return GaussJordan(normal, c, terms);
}

ShortWavePlanResult PlanShortWaveCorrection(std::span<const float> wavelengths, bool lab,
                                            const ShortWaveSettings& settings) {
  ShortWavePlanResult result;
  if (lab) {
    result.message = "The short-wave correction needs an image of counts, not an L*a*b* image";
    return result;
  }
  if (settings.curveDegree < kMinDegree || settings.curveDegree > kMaxDegree) {
    result.message = "The curve degree must be 1 to 5, not " + std::to_string(settings.curveDegree);
    return result;
  }
  if (!std::isfinite(settings.firstWavelength)) {
    result.message = "The first wavelength is not a number";
    return result;
  }
  const int n = static_cast<int>(wavelengths.size());
  // Taking the first band above first - 1 nm lets, say, a band at 399.5 nm start a fit from 400
  // nm. Bands are searched in table order.
  const float threshold = settings.firstWavelength - 1.0f;
  int k = 0;
  while (k < n && !(wavelengths[k] > threshold)) ++k;
  const std::string firstText = FormatGeneral(settings.firstWavelength, 7);
  if (k == n) {
    result.message = "No band above " + FormatGeneral(threshold, 7) + " nm: nothing to fit from " + firstText + " nm";
    return result;
  }
  // One more fit point than the degree's coefficients, so the fit is never a mere interpolation.
  const int m = settings.curveDegree + 2;
  if (n - k < m) {
    result.message = "A curve of degree " + std::to_string(settings.curveDegree) + " needs " + std::to_string(m) +
                     " bands from " + firstText + " nm on; the image has " + std::to_string(n - k);
    return result;
  }
  const double rawStep = n >= 2 ? static_cast<double>(wavelengths[1] - wavelengths[0]) : 0.0;
  // The step is taken from the first two bands and rounded half to even, so 2.4 and 2.5 nm give 2
  // and 3.5 nm gives 4.
  const double step = std::isfinite(rawStep) ? static_cast<double>(RoundHalfEven(rawStep)) : 0.0;
  if (step == 0.0) {
    result.message = "The band step rounds to 0 nm: no fit points can be placed";
    return result;
  }
  ShortWavePlan plan;
  plan.bands = n;
  plan.k = k;
  plan.m = m;
  plan.first = settings.firstWavelength;
  plan.step = step;
  plan.settings = settings;
  plan.kernel = GaussianKernel(kShortWaveSigma);
  // The fit points are spaced at the rounded step from `first`; CorrectPixel puts the values of
  // bands k..k+m-1 at them.
  for (int t = 0; t < m; ++t) plan.x.push_back(plan.first + t * step);
  // Each lower band's position in fit units; with first 400 and step 10, a band at 380 nm sits at
  // -2.
  for (int b = 0; b < k; ++b) plan.bandT.push_back((static_cast<double>(wavelengths[b]) - plan.first) / step);
  result.plan = std::move(plan);
  return result;
}

namespace {

// A reflectance turned back into a count; a value that is not a number (a white coefficient of 0) keeps the raw
// count, others are clamped to the counts' range and rounded halves to even.
std::uint16_t BackToCount(double r, std::uint16_t raw, std::uint16_t dark, std::uint16_t white, float coeff) {
  // Inverts the reflectance as r·(white-dark)/coeff + dark; for example, r 0.5, dark 100, white
  // 4100 and coeff 1 give 2100.
  const double range = static_cast<double>(static_cast<int>(white) - static_cast<int>(dark));
  const double value = r * range / static_cast<double>(coeff) + static_cast<double>(dark);
  if (!std::isfinite(value)) return raw;
  return static_cast<std::uint16_t>(RoundHalfEven(std::clamp(value, 0.0, 65535.0)));
}

}  // namespace

std::optional<std::string> CorrectPixel(const ShortWavePlan& plan, std::span<const std::uint16_t> raw,
                                        std::span<const std::uint16_t> dark, std::span<const std::uint16_t> white,
                                        std::span<const float> coeff, std::span<std::uint16_t> out,
                                        ShortWaveScratch& scratch) {
  const int n = plan.bands;
  const int k = plan.k;
  const int m = plan.m;
  // The smoothed values replace the upper bands only when smoothing is on as well.
  const bool full = plan.settings.smooth && plan.settings.fullSpectrum;
  scratch.series.resize(n - k);
  // The plan guarantees n - k >= m, so the first m entries exist.
  for (int b = k; b < n; ++b) scratch.series[b - k] = Reflectance(raw[b], dark[b], white[b], coeff[b]);
  scratch.y.resize(m);
  if (plan.settings.smooth) {
    // Each smoothed value depends only on its neighbours: without the full spectrum only the fit points are needed.
    scratch.smoothed.resize(full ? n - k : m);
    SmoothSeries(scratch.series, plan.kernel, scratch.smoothed);
    for (int t = 0; t < m; ++t) scratch.y[t] = scratch.smoothed[t];
  } else {
    for (int t = 0; t < m; ++t) scratch.y[t] = scratch.series[t];
  }
  // The fit runs on t = (x - first) / step = 0..m-1: the same polynomial as in nanometres, without the powers of
  // 400..500 that drown it in rounding.
  scratch.t.resize(m);
  for (int t = 0; t < m; ++t) scratch.t[t] = t;
  if (auto error = PolyFit(scratch.t, scratch.y, plan.settings.curveDegree + 1, scratch.c)) return error;
  for (int b = 0; b < k; ++b) {
    const double tb = plan.bandT[b];
    double r = 0.0;
    // Horner's rule over the ascending coefficients, evaluated at the band's position in fit
    // units.
    for (int i = plan.settings.curveDegree; i >= 0; --i) r = r * tb + scratch.c[i];
    // A negative or NaN extrapolation becomes a reflectance of 0.
    if (!(r >= 0.0)) r = 0.0;
    out[b] = BackToCount(r, raw[b], dark[b], white[b], coeff[b]);
  }
  for (int b = k; b < n; ++b)
    out[b] = full ? BackToCount(scratch.smoothed[b - k], raw[b], dark[b], white[b], coeff[b]) : raw[b];
  return std::nullopt;
}

ShortWaveResult CorrectShortWave(const SpectralImage& image, const ShortWaveSettings& settings,
                                 const std::filesystem::path& target) {
  ShortWaveResult result;
  std::vector<float> wavelengths;
  for (const BandRecord& band : image.bandTable()) wavelengths.push_back(band.wavelength);
  ShortWavePlanResult planned = PlanShortWaveCorrection(wavelengths, image.isLab(), settings);
  if (!planned.plan) {
    result.message = planned.message;
    return result;
  }
  const ShortWavePlan& plan = *planned.plan;
  const int n = image.bands();
  const int samples = image.samples();
  const std::size_t nn = static_cast<std::size_t>(n);

  // The fit's matrix is the same for every pixel: a singular one is reported before anything is written.
  {
    // The normal matrix depends only on the fit positions, not on the values, so one fit of zeros
    // shows whether every pixel's fit would be singular.
    std::vector<double> t(plan.m), y(plan.m, 0.0), c;
    for (int i = 0; i < plan.m; ++i) t[i] = i;
    if (auto error = PolyFit(t, y, settings.curveDegree + 1, c)) {
      result.message = *error;
      return result;
    }
  }

  std::filesystem::path file = target;
  // The output always gets the .sif extension, whatever the target's extension.
  file.replace_extension(".sif");
  SifWriteError writeError = SifWriteError::kNone;
  std::unique_ptr<SifWriter> writer = SifWriter::Begin(file, image.header(), image.bandTable(), image.whiteCoeff(),
                                                       image.darkRef(), image.whiteRef(), &writeError);
  auto writeFailed = [&](SifWriteError error) {
    result.message =
        error == SifWriteError::kCannotCreate ? CannotCreateMessage(file) : std::string(kDataNotSavedText);
    return result;
  };
  if (!writer) return writeFailed(writeError);

  const std::span<const std::uint16_t> dark = image.darkRef();
  const std::span<const std::uint16_t> white = image.whiteRef();
  const std::span<const float> coeff = image.whiteCoeff();
  std::vector<std::uint8_t> lineBytes(image.LineBytes());
  std::vector<std::uint16_t> line(static_cast<std::size_t>(samples) * nn);
  std::vector<std::uint16_t> corrected(line.size());
  ShortWaveScratch scratch;
  for (int l = 0; l < image.lines(); ++l) {
    if (!image.ReadLine(l, lineBytes)) {
      result.message = "The image data could not be read (line " + std::to_string(l) + ")";
      return result;  // the writer is dropped uncommitted: nothing under the name changes
    }
    // The line's bytes are copied as 16-bit counts in the machine's byte order.
    std::memcpy(line.data(), lineBytes.data(), lineBytes.size());
    for (int s = 0; s < samples; ++s) {
      // The dark and white references are read at the pixel's own offset, so they hold a value per
      // sample and band; the white coefficients are one per band.
      const std::size_t at = static_cast<std::size_t>(s) * nn;
      if (auto error = CorrectPixel(plan, std::span(line).subspan(at, nn), dark.subspan(at, nn),
                                    white.subspan(at, nn), coeff, std::span(corrected).subspan(at, nn), scratch)) {
        result.message = *error;
        return result;
      }
    }
    // Each line is written only after all its samples are corrected.
    if (!writer->WriteCounts(corrected)) return writeFailed(SifWriteError::kWriteFailed);
  }
  // Only a successful commit puts the new file under the name; every earlier return leaves it
  // untouched.
  const SifWriteError committed = writer->Commit();
  if (committed != SifWriteError::kNone) return writeFailed(committed);
  result.ok = true;
  result.file = file;
  result.k = plan.k;
  result.x = plan.x;
  return result;
}

std::filesystem::path CorrectedImagePreset(const std::filesystem::path& dataFile) {
  std::filesystem::path preset = dataFile.parent_path();
  // For example, /data/a.sif gives /data/a_c.sif.
  preset /= dataFile.stem().string() + "_c.sif";
  return preset;
}

}  // namespace orv
