/*
 * Edits a three-bytes-per-pixel bitmap in place, either stepping its brightness or drawing a grid.
 * Both functions first ask Fits whether the span holds every padded row, and do nothing if it does
 * not.
 */
#include "image/bitmap_ops.h"

#include <cstddef>

namespace orv {

namespace {
bool Fits(std::span<std::uint8_t> bitmap, int paddedSamples, int lines) {
  return paddedSamples > 0 && lines > 0 &&
         bitmap.size() >= static_cast<std::size_t>(paddedSamples) * 3 * static_cast<std::size_t>(lines);
}
}  // namespace

void StepBrightness(std::span<std::uint8_t> bitmap, int samples, int paddedSamples, int lines, bool brighter) {
  if (samples <= 0 || paddedSamples < samples || !Fits(bitmap, paddedSamples, lines)) return;
  const std::size_t rowBytes = static_cast<std::size_t>(paddedSamples) * 3;
  const std::size_t used = static_cast<std::size_t>(samples) * 3;
  for (int l = 0; l < lines; ++l) {
    std::uint8_t* row = bitmap.data() + static_cast<std::size_t>(l) * rowBytes;
    if (brighter) {
      // Bytes at 254 or 255 stay put so the sum never wraps, while 253 becomes 255. Going down,
      // bytes of 2 or less stay put.
      for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<std::uint8_t>(row[i] < 254 ? row[i] + 2 : row[i]);
    } else {
      for (std::size_t i = 0; i < used; ++i) row[i] = static_cast<std::uint8_t>(row[i] > 2 ? row[i] - 2 : row[i]);
    }
  }
}

void DrawGridOverlay(std::span<std::uint8_t> bitmap, int paddedSamples, int lines) {
  if (!Fits(bitmap, paddedSamples, lines)) return;
  const std::size_t rowBytes = static_cast<std::size_t>(paddedSamples) * 3;
  auto red = [&](int s, int l) {
    std::uint8_t* px = bitmap.data() + static_cast<std::size_t>(l) * rowBytes + static_cast<std::size_t>(s) * 3;
    px[0] = 0;
    px[1] = 0;
    // The bytes are blue, green, red, so the third one is red.
    px[2] = 255;
  };
  for (int k = 1; k <= 3; ++k) {
    // k/4 of the width with k at most 3 stays inside it, and the grid crosses padding columns too:
    // width 10 gives columns 2, 5 and 7.
    const int s = paddedSamples * k / 4;
    const int l = lines * k / 4;
    for (int y = 0; y < lines; ++y) red(s, y);
    for (int x = 0; x < paddedSamples; ++x) red(x, l);
  }
}

}  // namespace orv
