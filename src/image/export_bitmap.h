// Windows bitmap files (.bmp) of a picture: 24 bits per pixel, rows bottom-up, each padded to 4 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv {

// The file bytes of the first `width` columns of a top-down picture of `height` rows of `stride` bytes, each
// pixel blue, green, red. nullopt when the sizes are not positive, the picture is too short for them, or the
// file would exceed the format's 32-bit sizes.
std::optional<std::vector<std::uint8_t>> EncodeBmp24(std::span<const std::uint8_t> picture, int width, int height,
                                                     std::size_t stride);

}  // namespace orv
