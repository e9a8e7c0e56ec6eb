// The prediction engine as Apply Model's pixel classifier: each spectrum is handed over with SetSpectralLine and
// classified with ClassifySpectrum, on the thread that runs Apply Model.
#pragma once

#include <cmath>
#include <limits>

#include "plastic/apply_model.h"
#include "plastic/prediction_engine.h"

namespace orv {

class EngineClassifier : public PixelClassifier {
 public:
  explicit EngineClassifier(PredictionEngine& engine) : engine_(engine) {}

  int classCount() const override { return engine_.engineReady() ? engine_.classCount() : 0; }
  std::vector<std::string> classNames() const override {
    std::vector<std::string> names = engine_.classNames();
    names.resize(static_cast<std::size_t>(classCount()));
    return names;
  }
  bool SetupImage(std::span<const float> wavelengths, std::string* error) override {
    return engine_.SetupImageElaboration(wavelengths, error);
  }
  std::int32_t Classify(std::span<const float> spectrum, double& value) override {
    value = std::numeric_limits<double>::quiet_NaN();
    // A line the engine refuses leaves no valid line, and ClassifySpectrum then answers unclassified.
    engine_.SetSpectralLine(spectrum);
    return engine_.ClassifySpectrum(value);
  }

 private:
  PredictionEngine& engine_;
};

}  // namespace orv
