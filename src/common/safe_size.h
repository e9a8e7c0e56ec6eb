// Size products computed with overflow checks; an overflow is reported as "no size".
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <initializer_list>

namespace orv {

// Product of all factors as size_t, or nullopt on overflow.
inline std::optional<std::size_t> CheckedProduct(std::initializer_list<std::uint64_t> factors) {
  std::size_t result = 1;
  for (std::uint64_t f : factors) {
    if (f > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    if (__builtin_mul_overflow(result, static_cast<std::size_t>(f), &result)) return std::nullopt;
  }
  return result;
}

// Product in 32-bit signed arithmetic, the size rule of opening an image: nullopt when it overflows.
inline std::optional<std::int32_t> CheckedProduct32(std::initializer_list<std::int64_t> factors) {
  std::int32_t result = 1;
  for (std::int64_t f : factors) {
    if (f < std::numeric_limits<std::int32_t>::min() || f > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    if (__builtin_mul_overflow(result, static_cast<std::int32_t>(f), &result)) return std::nullopt;
  }
  return result;
}

inline std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

}  // namespace orv
