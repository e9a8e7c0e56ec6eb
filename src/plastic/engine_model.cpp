/*
 * Turns spectral lines into class scores and posteriors for a calibration. Pretreat applies SNV
 * and, when a derivative window is set, a Savitzky-Golay slope. Scores then optionally centres and
 * projects onto components and applies linear or quadratic discriminants. Posteriors turns the
 * scores into a softmax. EngineModel sizes mutable work buffers once in its constructor, so every
 * call on one model shares them.
 */
#include "plastic/engine_model.h"

#include <algorithm>
#include <cmath>

namespace orv {

void StandardNormalVariate(std::span<double> line) {
  if (line.empty()) return;
  double sum = 0.0;
  for (const double v : line) sum += v;
  const double mean = sum / static_cast<double>(line.size());
  double ss = 0.0;
  for (const double v : line) ss += (v - mean) * (v - mean);
  const double sd = std::sqrt(ss / static_cast<double>(line.size()));
  // The negated test also catches a NaN deviation; a zero or non-finite deviation zeroes the line
  // instead of dividing by it.
  if (!(sd > 0.0) || !std::isfinite(sd)) {
    std::fill(line.begin(), line.end(), 0.0);
    return;
  }
  for (double& v : line) v = (v - mean) / sd;
}

void SavitzkyGolayDerivative(std::span<const double> line, std::int32_t window, std::span<double> out) {
  const std::int32_t n = static_cast<std::int32_t>(line.size());
  const std::int32_t h = window / 2;
  double norm = 0.0;
  // norm is the sum of j² over the window; for example, 9 points (h = 4) give 60, so each output
  // is the least-squares slope per axis step.
  for (std::int32_t j = -h; j <= h; ++j) norm += static_cast<double>(j) * j;
  for (std::int32_t i = 0; i < n; ++i) {
    double acc = 0.0;
    for (std::int32_t j = -h; j <= h; ++j) {
      // Clamping repeats the end values, so near an edge line[0] or line[n-1] is read several
      // times.
      const std::int32_t k = std::clamp(i + j, 0, n - 1);
      acc += static_cast<double>(j) * line[static_cast<std::size_t>(k)];
    }
    out[static_cast<std::size_t>(i)] = acc / norm;
  }
}

void Pretreat(const Calibration& c, std::span<const double> line, std::span<double> out,
              std::vector<double>& scratch) {
  if (c.derivativeWindow > 0) {
    // The derivative reads neighbours, so it works from a copy rather than writing over its own
    // input; SNV is applied to that copy first.
    scratch.assign(line.begin(), line.end());
    if (c.snv) StandardNormalVariate(scratch);
    SavitzkyGolayDerivative(scratch, c.derivativeWindow, out);
    return;
  }
  std::copy(line.begin(), line.end(), out.begin());
  if (c.snv) StandardNormalVariate(out.first(line.size()));
}

void PosteriorsOfScores(std::span<const double> scores, std::span<double> posteriors) {
  // Subtracting the top score keeps exp from overflowing; the best class gets exp(0) = 1, so the
  // sum is at least 1. scores must hold at least one value.
  const double top = *std::max_element(scores.begin(), scores.end());
  double sum = 0.0;
  for (std::size_t k = 0; k < scores.size(); ++k) {
    posteriors[k] = std::exp(scores[k] - top);
    sum += posteriors[k];
  }
  for (std::size_t k = 0; k < scores.size(); ++k) posteriors[k] /= sum;
}

void KqOutputs(std::span<const double> p, std::span<double> out) {
  const std::size_t c = p.size();
  if (c == 0) return;
  std::size_t best = 0;
  for (std::size_t k = 1; k < c; ++k)
    if (p[k] > p[best]) best = k;
  if (c == 1) {
    out[0] = 5.0;
    return;
  }
  if (c == 2) {
    out[best] = 2.0;
    out[1 - best] = 3.0;
    return;
  }
  const double cd = static_cast<double>(c);
  // Example, C = 3 and p = (0.5, 0.3, 0.2): spread 0.5, scale (6 - 5) / 0.5 = 2, outputs 2, 1.6
  // and 1.4, which sum to 5.
  const double spread = cd * p[best] - 1.0;  // the sum of p_b - p_k over the other classes
  // Since p_b is the largest, C p_b is at least 1, and it equals 1 only when every p is 1/C.
  if (!(spread > 0.0)) {
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(c), 5.0 / cd);
    return;
  }
  const double scale = (2.0 * cd - 5.0) / spread;
  for (std::size_t k = 0; k < c; ++k) out[k] = k == best ? 2.0 : 2.0 - scale * (p[best] - p[k]);
}

EngineModel::EngineModel(Calibration calibration) : calibration_(std::move(calibration)) {
  pretreated_.resize(static_cast<std::size_t>(calibration_.axisLength()));
  z_.resize(static_cast<std::size_t>(calibration_.dimension()));
  d_.resize(z_.size());
  scores_.resize(static_cast<std::size_t>(calibration_.classCount()));
  post_.resize(scores_.size());
}

bool EngineModel::Scores(std::span<const double> line, std::span<double> scores) const {
  const Calibration& c = calibration_;
  const std::size_t length = static_cast<std::size_t>(c.axisLength());
  // Values beyond axisLength are ignored. A short or non-finite line fails before any buffer is
  // touched.
  if (line.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!std::isfinite(line[i])) return false;
  Pretreat(c, line.first(length), pretreated_, scratch_);

  const double* z = pretreated_.data();
  const std::size_t dim = static_cast<std::size_t>(c.dimension());
  // With a projection, the centred line is mapped to dim values through a row-major table of dim
  // columns per axis point. Without one, the pretreated line itself is read as the features.
  if (c.projection.rows > 0) {
    std::fill(z_.begin(), z_.end(), 0.0);
    const double* w = c.projection.values.data();
    for (std::size_t i = 0; i < length; ++i) {
      const double xi = pretreated_[i] - c.centre[i];
      const double* row = w + i * dim;
      for (std::size_t j = 0; j < dim; ++j) z_[j] += xi * row[j];
    }
    z = z_.data();
  }
  const std::size_t classes = static_cast<std::size_t>(c.classCount());
  if (!c.quadratic) {
    const double* coef = c.coefficients.values.data();
    for (std::size_t k = 0; k < classes; ++k) {
      const double* row = coef + k * dim;
      double s = c.intercepts[k];
      for (std::size_t j = 0; j < dim; ++j) s += row[j] * z[j];
      scores[k] = s;
    }
  } else {
    // factor is the inverse Cholesky factor that FitCalibration stores, so the squared norm of
    // factor·d is the Mahalanobis distance. constant already holds the log-determinant and prior
    // terms.
    for (std::size_t k = 0; k < classes; ++k) {
      const QuadraticClass& q = c.perClass[k];
      for (std::size_t j = 0; j < dim; ++j) d_[j] = z[j] - q.mean[j];
      double maha = 0.0;
      const double* f = q.factor.values.data();
      for (std::size_t r = 0; r < dim; ++r) {
        const double* row = f + r * dim;
        double acc = 0.0;
        for (std::size_t j = 0; j < dim; ++j) acc += row[j] * d_[j];
        maha += acc * acc;
      }
      scores[k] = q.constant - 0.5 * maha;
    }
  }
  for (std::size_t k = 0; k < classes; ++k)
    if (!std::isfinite(scores[k])) return false;
  return true;
}

bool EngineModel::Posteriors(std::span<const double> line, std::span<double> posteriors) const {
  // The scores and posteriors go through member buffers, and posteriors is written only once every
  // value is known to be finite.
  if (!Scores(line, scores_)) return false;
  PosteriorsOfScores(scores_, post_);
  for (const double v : post_)
    if (!std::isfinite(v)) return false;
  std::copy(post_.begin(), post_.end(), posteriors.begin());
  return true;
}

}  // namespace orv
