// A calibration of the project's prediction engines: the classes, the wavelength axis, the pre-treatment and the
// model, read from and written to an XML file (the format is described in data/README.md).
//
// The model classifies a spectral line x (one reflectance per axis point) in three stages:
//   1. pre-treatment: SNV (each line centred on its mean and divided by its standard deviation) and, when
//      `derivativeWindow` is nonzero, a Savitzky-Golay first derivative over that many points;
//   2. projection: z = (x' - centre) * projection (axis points x components); without a projection z = x';
//   3. Gaussian classes on z: linear discriminants (a shared covariance) or quadratic ones (one per class),
//      turned into posterior probabilities.
// The KQ family reports the posteriors in its own convention (KqOutputs); the EV families report them as they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class CalibrationFamily { kKq, kEv, kEv2 };
std::string_view CalibrationFamilyKey(CalibrationFamily family);  // "kq", "ev", "ev2"
std::optional<CalibrationFamily> CalibrationFamilyOfKey(std::string_view key);

// A row-major matrix.
struct DenseMatrix {
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<double> values;  // rows * cols
  double at(std::int32_t r, std::int32_t c) const {
    return values[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
};

// One class of a quadratic model: score(z) = constant - |factor * (z - mean)|^2 / 2.
struct QuadraticClass {
  std::vector<double> mean;  // D values
  DenseMatrix factor;        // D x D
  double constant = 0.0;
};

struct Calibration {
  CalibrationFamily family = CalibrationFamily::kEv;
  std::string model;  // a free description, e.g. "SNV + PLS-DA, 8 components, Gaussian scores"
  std::vector<double> axis;
  std::vector<std::string> classNames;
  bool snv = true;
  std::int32_t derivativeWindow = 0;  // 0, or an odd number of points from 3 up
  std::vector<double> centre;         // axis length; empty without a projection
  DenseMatrix projection;             // axis length x D; 0 x 0 without one (D = axis length)
  bool quadratic = false;
  DenseMatrix coefficients;               // linear: classes x D
  std::vector<double> intercepts;         // linear: classes
  std::vector<QuadraticClass> perClass;   // quadratic: one per class

  std::int32_t classCount() const { return static_cast<std::int32_t>(classNames.size()); }
  std::int32_t axisLength() const { return static_cast<std::int32_t>(axis.size()); }
  // Dimension of z.
  std::int32_t dimension() const { return projection.rows > 0 ? projection.cols : axisLength(); }
};

// Largest calibration file read (a model of 10000 axis points and 256 classes fits easily).
inline constexpr std::uintmax_t kMaxCalibrationBytes = 256u << 20;
inline constexpr std::int32_t kMaxDerivativeWindow = 51;

// Parses a calibration. Every count the file declares is checked against the elements and numbers it holds
// before anything is sized by it; numbers that are not finite, axes that do not rise, mismatched dimensions and
// the limits of engine_axis.h are refused. nullopt with the reason otherwise.
std::optional<Calibration> ParseCalibration(std::string_view xml, std::string* error = nullptr);
std::optional<Calibration> ReadCalibration(const std::filesystem::path& path, std::string* error = nullptr);
// The XML text of a calibration; the same calibration always gives the same bytes. Numbers are written in their
// shortest round-trip form.
std::string CalibrationXml(const Calibration& calibration);
// Empty when the calibration is consistent (the checks of ParseCalibration), else the reason.
std::string CalibrationProblem(const Calibration& calibration);

}  // namespace orv
