// A loaded calibration that classifies spectral lines: the working part of the project's prediction engines.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plastic/calibration.h"

namespace orv {

// SNV of a line: centred on its mean, divided by its (population) standard deviation; a flat line becomes 0.
void StandardNormalVariate(std::span<double> line);
// Savitzky-Golay first derivative (quadratic fit) over `window` points (odd, >= 3), per axis point; the ends
// repeat the first and last values.
void SavitzkyGolayDerivative(std::span<const double> line, std::int32_t window, std::span<double> out);
// The pre-treatment of a calibration applied to a line (axis length values) into `out` (as long), SNV first.
void Pretreat(const Calibration& calibration, std::span<const double> line, std::span<double> out,
              std::vector<double>& scratch);

// Posterior probabilities of the Gaussian class scores: exp(score - max), divided by their sum.
void PosteriorsOfScores(std::span<const double> scores, std::span<double> posteriors);

// The KQ engine's outputs for posteriors p (one per class, summing to 1). The program normalises KQ outputs to a
// sum of 5 and takes the class whose value is nearest 2 (the first on ties); these outputs already sum to 5, the
// model's best class b (highest posterior, the first on ties) gets exactly 2 and no other class gets nearer:
//   one class: 5;   two classes: 2 for b, 3 for the other;
//   C >= 3 classes: class k gets 2 - (2C - 5) (p_b - p_k) / (C p_b - 1), all 5 / C when every p is equal.
// Every other class lies below 2 by an amount that grows with its distance in probability from b.
void KqOutputs(std::span<const double> posteriors, std::span<double> out);

class EngineModel {
 public:
  // The calibration must be consistent (ParseCalibration checked it).
  explicit EngineModel(Calibration calibration);

  const Calibration& calibration() const { return calibration_; }
  std::int32_t classCount() const { return calibration_.classCount(); }
  std::int32_t axisLength() const { return calibration_.axisLength(); }

  // Posterior probabilities of a line of axisLength() values into classCount() values. False, with `posteriors`
  // untouched, when a value of the line or of the result is not finite.
  bool Posteriors(std::span<const double> line, std::span<double> posteriors) const;
  // The class scores (log-density up to a shared constant) of a line.
  bool Scores(std::span<const double> line, std::span<double> scores) const;

 private:
  Calibration calibration_;
  mutable std::vector<double> pretreated_, scratch_, z_, d_, scores_, post_;
};

}  // namespace orv
