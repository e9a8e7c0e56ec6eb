// Limits and the evenly spaced wavelength axis shared by the program's engine binding, the engines and the
// trainer, so that all three count the points of an axis the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// Limits on what an engine or a calibration may declare; beyond them nothing is allocated and the engine is not
// ready.
inline constexpr std::int32_t kMaxEngineClasses = 256;
inline constexpr std::int32_t kMaxEngineAxisLength = 10000;

// Number of points of the evenly spaced axis first, first + step, ... up to last: trunc((last - first) / step) + 1,
// computed in single precision. nullopt (with the reason) for values that are not finite, step <= 0,
// last <= first or more than kMaxEngineAxisLength points.
std::optional<std::int32_t> EvenAxisLength(float first, float last, float step, std::string* error = nullptr);
// Point i of that axis: i * step + first.
double EvenAxisPoint(std::int32_t i, float first, float step);

}  // namespace orv
