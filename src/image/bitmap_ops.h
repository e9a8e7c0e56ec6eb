// Operations on the shown bitmap of an image window: top-down rows of paddedSamples pixels of three bytes (blue, green,
// red), of which the first `samples` are the image and the rest black padding. The RGB buffer is never touched, so
// copying it into the bitmap again restores the plain picture.
#pragma once

#include <cstdint>
#include <span>

namespace orv {

// Brightness arrows: one step up adds 2 to every colour byte below 254 of the image's pixels, one step down subtracts 2
// from every byte above 2. The padding columns are left alone. A bitmap too small for the geometry is left alone.
void StepBrightness(std::span<std::uint8_t> bitmap, int samples, int paddedSamples, int lines, bool brighter);

// The calibration grid: red lines at a quarter, a half and three quarters of the bitmap's width and height.
void DrawGridOverlay(std::span<std::uint8_t> bitmap, int paddedSamples, int lines);

}  // namespace orv
