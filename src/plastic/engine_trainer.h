// Training a calibration for one of the project's engines from rectangles of a spectral image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plastic/calibration.h"

namespace orv {

class SpectralImage;

// A rectangle of pixels of one class, corners included: samples x0..x1, lines y0..y1.
struct TrainingRegion {
  std::string name;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct TrainingRequest {
  CalibrationFamily family = CalibrationFamily::kEv;
  std::vector<TrainingRegion> regions;  // names may repeat; classes in the order their names first appear
  float axisFirst = 1000.0f;
  float axisLast = 1600.0f;
  float axisStep = 5.0f;
};

struct TrainingResult {
  Calibration calibration;
  std::vector<std::string> classes;   // class names, class order
  std::vector<std::int64_t> pixels;   // training pixels per class
};

// Most training values held at once (pixels x axis points).
inline constexpr std::int64_t kMaxTrainingValues = 32ll << 20;

// Training data: one feature row (the spectral line on the axis) per pixel, with its class.
struct TrainingSet {
  std::vector<double> axis;
  std::vector<std::string> classes;
  std::vector<double> lines;           // pixels x axis points, row by row
  std::vector<std::int32_t> labels;    // class of each row
};

// The pixels of the regions, read from the image and resampled (Akima) from its band table onto the axis.
// A pixel in rectangles of two different classes is refused; one in two rectangles of the same class counts once.
// Refused (nullopt, with the reason): fewer than 2 classes, a rectangle outside the image or with its corners
// the wrong way round, an L*a*b* image, an axis the image does not cover (half a band beyond its ends at most),
// an unreadable pixel, too many pixels.
std::optional<TrainingSet> CollectTrainingSet(const SpectralImage& image, const TrainingRequest& request,
                                              std::string* error = nullptr);

// Fits the family's model to a training set: kq SNV + linear discriminant analysis; ev SNV + PLS-DA with
// Gaussian classes of shared covariance on the scores; ev2 SNV + Savitzky-Golay derivative + PLS-DA with one
// Gaussian per class on the scores. Equal class priors. Deterministic: the same set gives the same calibration.
std::optional<Calibration> FitCalibration(CalibrationFamily family, const TrainingSet& set,
                                          std::string* error = nullptr);

// Both steps.
std::optional<TrainingResult> TrainEngine(const SpectralImage& image, const TrainingRequest& request,
                                          std::string* error = nullptr);

}  // namespace orv
