#include "common/time_left.h"

#include <cstdio>

#include "common/rounding.h"

namespace orv {

std::int64_t ElapsedSeconds(std::int64_t milliseconds) {
  return RoundHalfEven(static_cast<double>(milliseconds) / 1000.0);
}

std::optional<std::int64_t> SecondsLeft(std::int64_t elapsedSeconds, std::int64_t maximum, std::int64_t position) {
  if (position <= 0) return std::nullopt;
  // In double: elapsed * maximum may exceed what 64 bits hold only for absurd inputs, and the quotient is
  // rounded anyway.
  const double total = static_cast<double>(elapsedSeconds) * static_cast<double>(maximum) / static_cast<double>(position);
  const std::int64_t left = RoundHalfEven(total) - elapsedSeconds;
  return left < 0 ? 0 : left;
}

std::string FormatTimeLeft(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%lldh %02lldm %02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace orv
