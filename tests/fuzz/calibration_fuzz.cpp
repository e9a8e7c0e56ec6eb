// Fuzz target: calibration files of the prediction engines. A refused file must say why; an accepted one must
// be consistent (every size the model relies on matches), classify a line to finite probabilities that sum to
// 1, and write back to text that reads as the same calibration.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plastic/calibration.h"
#include "plastic/engine_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto c = orv::ParseCalibration(text, &error);
  if (!c) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::size_t length = c->axis.size(), classes = c->classNames.size();
  const std::size_t dim = static_cast<std::size_t>(c->dimension());
  if (length < 2 || classes < 1) __builtin_trap();
  if (c->projection.rows > 0 && (c->centre.size() != length || c->projection.values.size() != length * dim))
    __builtin_trap();
  if (!c->quadratic && (c->coefficients.values.size() != classes * dim || c->intercepts.size() != classes))
    __builtin_trap();
  if (c->quadratic) {
    if (c->perClass.size() != classes) __builtin_trap();
    for (const auto& q : c->perClass)
      if (q.mean.size() != dim || q.factor.values.size() != dim * dim) __builtin_trap();
  }
  const orv::EngineModel model(*c);
  std::vector<double> line(length), p(classes, -1.0);
  for (std::size_t i = 0; i < length; ++i) line[i] = 0.3 + 0.2 * std::sin(static_cast<double>(i));
  if (model.Posteriors(line, p)) {
    double sum = 0.0;
    for (const double v : p) {
      if (!(v >= 0.0 && v <= 1.0)) __builtin_trap();
      sum += v;
    }
    if (std::fabs(sum - 1.0) > 1e-9) __builtin_trap();
    std::vector<double> kq(classes);
    orv::KqOutputs(p, kq);
    for (const double v : kq)
      if (!std::isfinite(v)) __builtin_trap();
  }
  const std::string xml = orv::CalibrationXml(*c);
  const auto back = orv::ParseCalibration(xml, &error);
  if (!back || orv::CalibrationXml(*back) != xml) __builtin_trap();
  return 0;
}
