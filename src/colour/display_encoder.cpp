#include "colour/display_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orv {

DisplayEncoder::DisplayEncoder(const DisplayModel& model) : model_(model), usable_(model.Usable()) {
  if (!usable_) return;
  for (int c = 0; c < 3; ++c) {
    Channel& ch = channels_[c];
    const double exponent = model.invGamma[c];
    // Only a positive gain makes the byte grow with the value.
    ch.fast = model.gain[c] > 0.0f && exponent >= kMinFastExponent && exponent <= kMaxFastExponent;
    if (!ch.fast) continue;
    ch.base = Direct(c, 0.0);
    const int top = Direct(c, 1.0);
    const std::uint64_t zero = std::bit_cast<std::uint64_t>(0.0), one = std::bit_cast<std::uint64_t>(1.0);
    for (int k = ch.base + 1; k <= top; ++k) {
      // The step lies near the inverse of the curve at level k. Bracket it from there, widening the bracket in
      // units of the last place, then bisect over the bit patterns of the doubles in [0, 1] (ordered like the
      // values): a few dozen evaluations instead of sixty-odd for a blind search.
      const double level = static_cast<double>(k) * model.gain[c] / 255.0 + model.offset[c];
      const double guess = level <= 0.0 ? 0.0 : std::min(1.0, std::pow(level, 1.0 / exponent));
      std::uint64_t lo = std::bit_cast<std::uint64_t>(guess), hi = lo;
      // The byte at 0 is below k and the byte at 1 is k or more, so both searches end.
      for (std::uint64_t width = 1; lo > zero && Direct(c, std::bit_cast<double>(lo)) >= k; width *= 2)
        lo = lo - zero > width ? lo - width : zero;
      for (std::uint64_t width = 1; hi < one && Direct(c, std::bit_cast<double>(hi)) < k; width *= 2)
        hi = one - hi > width ? hi + width : one;
      while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (Direct(c, std::bit_cast<double>(mid)) >= k)
          hi = mid;
        else
          lo = mid;
      }
      ch.steps.push_back(std::bit_cast<double>(hi));
    }
    // One sweep over the cells and the steps together (both ascend).
    const std::size_t m = ch.steps.size();
    std::size_t below = 0, near = 0;
    for (int cell = 0; cell <= kCells; ++cell) {
      const double lo = static_cast<double>(cell) / kCells;
      const double hi = cell == kCells ? 1.0 : static_cast<double>(cell + 1) / kCells;
      while (below < m && ch.steps[below] <= lo) ++below;
      while (near < m && ch.steps[near] < lo * (1.0 - 2.0 * kStepMargin)) ++near;
      // No step in the cell, nor within twice the margin of its edges: every value of it has the same byte.
      const bool whole = near == m || ch.steps[near] > hi * (1.0 + 2.0 * kStepMargin);
      ch.cells[cell] =
          whole ? static_cast<std::uint16_t>(kWholeCell | (ch.base + below)) : static_cast<std::uint16_t>(below);
    }
  }
}

std::uint8_t DisplayEncoder::Direct(int c, double v) const { return DisplayChannelByte(model_, c, v); }

DisplayColour DisplayEncoder::Encode(float X, float Y, float Z) const {
  if (!usable_) return {};
  std::uint8_t bytes[3];
  for (int c = 0; c < 3; ++c) bytes[c] = ChannelByte(c, DisplayLinearValue(model_, c, X, Y, Z));
  return {bytes[2], bytes[1], bytes[0]};
}

}  // namespace orv
