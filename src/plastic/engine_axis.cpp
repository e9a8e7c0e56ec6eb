/*
 * Checks an evenly spaced wavelength axis and counts its points in single precision, with the
 * reason for any refusal written to the optional string. EvenAxisPoint then gives each point in
 * double from the same float inputs.
 */
#include "plastic/engine_axis.h"

#include <cmath>

namespace orv {

std::optional<std::int32_t> EvenAxisLength(float first, float last, float step, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<std::int32_t> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(step))
    return fail("The first wavelength, last wavelength and step must be numbers.");
  if (step <= 0.0f) return fail("The step must be above 0 nm.");
  if (last <= first) return fail("The last wavelength must be above the first.");
  const float span = (last - first) / step;  // single precision, as the axis is defined
  if (!std::isfinite(span) || span >= static_cast<float>(kMaxEngineAxisLength))
    return fail("An axis of more than " + std::to_string(kMaxEngineAxisLength) + " points is refused.");
  // Example: first 400, last 410 and step 3 give a span of 3.33, truncated to 3, plus 1 for the
  // first point, so 4 points (400 to 409). Because the span must stay below the limit, the count
  // is at most kMaxEngineAxisLength.
  return static_cast<std::int32_t>(std::trunc(span)) + 1;
}

double EvenAxisPoint(std::int32_t i, float first, float step) {
  return static_cast<double>(i) * static_cast<double>(step) + static_cast<double>(first);
}

}  // namespace orv
