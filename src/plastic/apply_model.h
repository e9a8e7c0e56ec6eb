// Apply Model: every pixel of an image outside the mask is classified by the prediction engine. The result is the
// class map, the engine value of every classified pixel, the pixel count of each class and the values per class.
//
// The engine is used from one thread only: the thread that calls ApplyModel. A reader thread reads the spectra
// of the lines ahead meanwhile, so the engine never waits for the image.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plastic/plastic_mask.h"
#include "plastic/plastic_stats.h"

namespace orv {

class SpectralImage;

// The engine as Apply Model sees it.
class PixelClassifier {
 public:
  virtual ~PixelClassifier() = default;
  // Number of classes of the model, and their names (names may be empty).
  virtual int classCount() const = 0;
  virtual std::vector<std::string> classNames() const = 0;
  // Prepares the engine for an image whose bands have these wavelengths; false (with the reason) when the image
  // cannot be classified by this model.
  virtual bool SetupImage(std::span<const float> wavelengths, std::string* error) = 0;
  // The class of one spectrum (one reflectance per band) and the engine's value; kUnclassifiedPixel when the
  // engine gives no usable answer.
  virtual std::int32_t Classify(std::span<const float> spectrum, double& value) = 0;
};

struct ApplyModelOptions {
  // Called on the calling thread after every line with the number of lines done; return false to cancel.
  std::function<bool(int linesDone)> progress;
};

struct ApplyModelResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;
  ClassMap map;                                 // engine classes, kMaskedPixel, kUnclassifiedPixel
  std::vector<double> values;                   // per pixel, NaN where not classified
  std::vector<std::int64_t> counts;             // per class
  std::vector<std::vector<double>> classValues; // per class, the values of its pixels in pixel order
  std::int64_t masked = 0;
  std::int64_t unclassified = 0;
};

inline constexpr std::string_view kApplyModelLabMessage =
    "An L*a*b* image has no spectra to classify.";
inline constexpr std::string_view kApplyModelMaskSizeMessage = "The mask does not belong to this image.";
inline constexpr std::string_view kApplyModelNoClassesMessage = "The model has no classes.";
inline constexpr std::string_view kApplyModelUnreadableFormat = "The spectrum of pixel %d, %d cannot be read.";

// Classifies the image. `mask` may be null (every pixel is classified). A pixel whose class lies outside the
// model's classes counts as unclassified.
ApplyModelResult ApplyModel(const SpectralImage& image, const PlasticMask* mask, PixelClassifier& classifier,
                            const ApplyModelOptions& options = {});

}  // namespace orv
