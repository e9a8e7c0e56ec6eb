// The one reflectance rule of the workstation, and the process-wide over-range limit.
#pragma once

#include <bit>
#include <cstdint>

namespace orv {

// Reflectance of one raw count against its dark and white references and the band's white coefficient:
// (raw - dark) / (white - dark) * coeff in single precision. The differences are taken as signed integers
// so that a count below the dark level, or a white reference that does not rise above the dark one, gives
// 0 instead of a wrapped or negative value. Every pixel readout and every colour worker goes through here,
// so a pixel reads the same whoever asks.
inline float Reflectance(std::uint16_t raw, std::uint16_t dark, std::uint16_t white, float coeff) {
  const int signal = static_cast<int>(raw) - static_cast<int>(dark);
  const int range = static_cast<int>(white) - static_cast<int>(dark);
  // The quotient is always formed and then masked to +0 where a difference is not positive (a zero range gives
  // an IEEE infinity or NaN there, never a trap). Without a branch, loops over the bands become vector code.
  const float r = static_cast<float>(signal) / static_cast<float>(range) * coeff;
  const std::uint32_t keep = 0u - static_cast<std::uint32_t>((signal > 0) & (range > 0));
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) & keep);
}

// Reflectance above which a pixel is flagged as over range. Process-wide, default 1.0; set from the setup
// dialog on the user-interface thread and read by any number of worker threads (atomic, relaxed).
float ReflectanceLimit();
void SetReflectanceLimit(float limit);
inline constexpr float kDefaultReflectanceLimit = 1.0f;

}  // namespace orv
