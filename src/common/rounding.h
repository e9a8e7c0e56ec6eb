// The one rounding rule for coordinates and stored values: nearest integer, halves to even.
#pragma once

#include <cmath>
#include <cstdint>

namespace orv {

inline std::int64_t RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even unless someone changed it;
  // std::rint/nearbyint are not guaranteed, so do it explicitly.
  double floorValue = std::floor(value);
  double diff = value - floorValue;
  if (diff > 0.5) return static_cast<std::int64_t>(floorValue) + 1;
  if (diff < 0.5) return static_cast<std::int64_t>(floorValue);
  auto f = static_cast<std::int64_t>(floorValue);
  return (f % 2 == 0) ? f : f + 1;
}

}  // namespace orv
