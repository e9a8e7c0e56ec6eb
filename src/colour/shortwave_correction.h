// Short-wave correction: rebuilds the first bands of a counts image by fitting, for every pixel, a low-degree
// polynomial to the reflectance just above a chosen first wavelength (optionally after a Gaussian smoothing of
// the spectrum) and extrapolating it down over the bands below. The result is a new version 1.6 SIF file of
// counts; the image itself does not change.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class SpectralImage;

// The correction settings, process-wide while the program runs (not stored in any file).
struct ShortWaveSettings {
  float firstWavelength = 450.0f;  // nm
  int curveDegree = 2;             // 1..5
  bool smooth = true;
  bool fullSpectrum = false;  // with smooth: the bands from the first wavelength on are written smoothed too
};
ShortWaveSettings CurrentShortWaveSettings();
void SetCurrentShortWaveSettings(const ShortWaveSettings& settings);

// The texts of the fit.
inline constexpr std::string_view kGaussJordanSingularText = "Error in GaussJordan: matrix is singular";
inline constexpr std::string_view kGaussJordan2SingularText = "Error in GaussJordan2: matrix is singular";
inline constexpr std::string_view kPolyFitNoTermsText = "PolyFit called with less than one term";

// The Gaussian smoother: 31 weights centred on index 15, w[j] = exp(-(j-15)^2 / (2 sigma^2)), w[15] = 1, each
// divided by their sum (weights and sum in single precision). A sigma of 0 or less gives w[15] = 1, others 0.
inline constexpr int kSmoothKernelSize = 31;
inline constexpr float kShortWaveSigma = 3.0f;
std::array<float, kSmoothKernelSize> GaussianKernel(float sigma);
// out[i] = sum over j of w[j] * v[clamp(i + j - 15, 0, n-1)], summed in double and stored as float32, for
// i = 0..out.size()-1 (out.size() <= v.size(); a shorter out computes only the first values).
void SmoothSeries(std::span<const float> v, const std::array<float, kSmoothKernelSize>& kernel, std::span<float> out);

// Solves a * x = b (a: n x n row-major, overwritten with its inverse; b: n values, overwritten with x) by
// Gauss-Jordan elimination with full pivoting in double precision. nullopt on success, else the message:
// kGaussJordanSingularText when the matrix has no usable pivot left (a zero or non-finite matrix),
// kGaussJordan2SingularText when a pivot met during the elimination is zero.
std::optional<std::string> GaussJordan(std::span<double> a, std::span<double> b, int n);

// Least-squares polynomial c[0] + c[1] x + ... + c[terms-1] x^(terms-1) through the points (x, y), from the
// normal equations solved by GaussJordan. nullopt on success (c resized to `terms`), else the message.
std::optional<std::string> PolyFit(std::span<const double> x, std::span<const double> y, int terms,
                                   std::vector<double>& c);

// What the correction of one image does, decided before anything is written.
struct ShortWavePlan {
  int bands = 0;                                // N
  int k = 0;                                    // first band above firstWavelength - 1 nm
  int m = 0;                                    // fit points, degree + 2
  double first = 0.0;                           // firstWavelength
  double step = 0.0;                            // the band step rounded to whole nm
  std::vector<double> x;                        // fit abscissae first + t * step, t = 0..m-1
  std::vector<double> bandT;                    // (wavelength of band b - first) / step, b < k
  ShortWaveSettings settings;
  std::array<float, kSmoothKernelSize> kernel{};
};

// The plan for a counts image with `bands` band wavelengths, or the reason it is refused: an L*a*b* image, a
// degree outside 1..5, no band above firstWavelength - 1 nm, fewer than m bands from there on, or a band step
// that rounds to 0 nm (or is not a number).
struct ShortWavePlanResult {
  std::optional<ShortWavePlan> plan;
  std::string message;
};
ShortWavePlanResult PlanShortWaveCorrection(std::span<const float> wavelengths, bool lab,
                                            const ShortWaveSettings& settings);

// Corrects one pixel: raw, dark, white and coeff hold N values; out gets N counts. Scratch space is reused from
// call to call. nullopt on success, else the fit's message.
struct ShortWaveScratch {
  std::vector<float> series;
  std::vector<float> smoothed;
  std::vector<double> t;
  std::vector<double> y;
  std::vector<double> c;
};
std::optional<std::string> CorrectPixel(const ShortWavePlan& plan, std::span<const std::uint16_t> raw,
                                        std::span<const std::uint16_t> dark, std::span<const std::uint16_t> white,
                                        std::span<const float> coeff, std::span<std::uint16_t> out,
                                        ShortWaveScratch& scratch);

// The whole correction: plans, then reads every pixel (from memory or from the data file of a file-backed
// image), corrects it and writes a version 1.6 file under `target` with its extension set to ".sif": magic, the
// header as the image holds it, band table, white coefficients, dark and white references, corrected counts.
// The file is written beside the target and renamed over it at the end, so on any failure a file already under
// that name stays as it was.
struct ShortWaveResult {
  bool ok = false;
  std::string message;         // when !ok: the refusal, the fit's error or the write failure
  std::filesystem::path file;  // the file written
  int k = 0;
  std::vector<double> x;
};
ShortWaveResult CorrectShortWave(const SpectralImage& image, const ShortWaveSettings& settings,
                                 const std::filesystem::path& target);

// The preset of the "Save Corrected Image" dialog: the data file's folder, its name without extension + "_c.sif".
std::filesystem::path CorrectedImagePreset(const std::filesystem::path& dataFile);

}  // namespace orv
