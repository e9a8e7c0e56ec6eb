// The display colour of (X, Y, Z) through a table of the values where each channel's byte steps up, for the
// reconstruction of whole images.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/colorimetry.h"

namespace orv {

// Encodes (X, Y, Z) to the display colour exactly as XyzToDisplayColour does, without a power function per
// channel: the byte of a channel only grows with the linear value, so the values where it steps up are found
// once and a pixel's byte is looked up among them. A value so close to a step that the power function's own
// rounding could decide it is computed the long way. Made once per reconstruction.
class DisplayEncoder {
 public:
  explicit DisplayEncoder(const DisplayModel& model);
  DisplayColour Encode(float X, float Y, float Z) const;
  // The byte of one channel (red 0, green 1, blue 2) for its clamped linear value (DisplayLinearValue).
  std::uint8_t ChannelByte(int channel, double linear) const {
    const Channel& ch = channels_[channel];
    if (!ch.fast) return Direct(channel, linear);
    const std::uint16_t cell = ch.cells[static_cast<int>(linear * kCells)];
    if (cell & kWholeCell) return static_cast<std::uint8_t>(cell);
    // A cell with a step in it: count the steps up to the value.
    const int m = static_cast<int>(ch.steps.size());
    int k = cell;
    while (k < m && ch.steps[k] <= linear) ++k;
    const double margin = linear * kStepMargin;
    if ((k > 0 && linear - ch.steps[k - 1] <= margin) || (k < m && ch.steps[k] - linear <= margin))
      return Direct(channel, linear);
    return static_cast<std::uint8_t>(ch.base + k);
  }
  bool usable() const { return usable_; }
  const DisplayModel& model() const { return model_; }

 private:
  // Relative distance from a step below which a value is computed the long way. The power function is
  // accurate to about one unit in the last place (1e-16); with exponents of at least 0.05 a value this far from
  // a step moves the power by more than 5e-14, so its byte cannot be decided by rounding.
  static constexpr double kStepMargin = 1e-12;
  static constexpr double kMinFastExponent = 0.05;
  static constexpr double kMaxFastExponent = 20.0;
  static constexpr int kCells = 16384;
  // A cell is the values from c / kCells up to (c + 1) / kCells (the last cell is 1 alone). Its entry is the
  // byte of the whole cell with kWholeCell set when no step comes near it, else the number of steps at or
  // below its lower edge.
  static constexpr std::uint16_t kWholeCell = 0x100;
  struct Channel {
    bool fast = false;
    std::uint8_t base = 0;      // the byte at 0
    std::vector<double> steps;  // steps[k]: smallest value whose byte is base + k + 1
    std::array<std::uint16_t, kCells + 1> cells{};
  };
  std::uint8_t Direct(int c, double v) const;

  DisplayModel model_;
  bool usable_ = false;
  std::array<Channel, 3> channels_;
};

}  // namespace orv
