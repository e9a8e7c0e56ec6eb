/*
 * Pure functions behind the spectrum chart and readouts: mapping a marker wavelength to a plot
 * point and its label, fitting and spacing the axes, the colour difference, the channel shares,
 * the lamp time and grid row selection. They share no state, and each guards its degenerate input
 * (empty plots, zero span, zero sum) by returning nothing or a fixed value.
 */
#include "shell/plot_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/number_format.h"
#include "common/rounding.h"

namespace orv {

std::optional<std::size_t> MarkerIndex(double marker, double firstX, double lastX, std::size_t count) {
  if (count == 0 || !std::isfinite(marker) || !std::isfinite(firstX) || !std::isfinite(lastX)) return std::nullopt;
  if (count == 1 || lastX == firstX) {
    if (RoundHalfEven(marker) == RoundHalfEven(firstX)) return 0;
    return std::nullopt;
  }
  // Example: marker 550 on 31 points from 400 to 700 gives (150 * 30) / 300 = 15, so point 15 is
  // read.
  const double position = (marker - firstX) * static_cast<double>(count - 1) / (lastX - firstX);
  // Far outside the plot the product may not fit an integer; it is outside either way.
  if (!(position > -1.0 && position < static_cast<double>(count))) return std::nullopt;
  const std::int64_t index = RoundHalfEven(position);
  if (index < 0 || index >= static_cast<std::int64_t>(count)) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::string MarkerValueText(double marker, std::span<const double> xs, std::span<const double> ys) {
  const std::size_t count = std::min(xs.size(), ys.size());
  if (count == 0) return kNoMarkerValue;
  // Only the first `count` points are used when the lengths differ, and the plot's end wavelength
  // is taken from that last shared point.
  const auto index = MarkerIndex(marker, xs.front(), xs[count - 1], count);
  if (!index) return kNoMarkerValue;
  return " " + FormatGeneral(ys[*index], 5);
}

std::string MarkerCaption(double marker) { return "Marker at " + std::to_string(RoundHalfEven(marker)) + " nm"; }

// With no plots, or only plots whose first wavelength is 0, the starting values round to 50000 and
// 0, so no range is returned.
std::optional<AxisRange> FittedWavelengthRange(std::span<const PlotExtent> plots) {
  double lowest = 50000.0;
  double highest = 1.0;
  for (const PlotExtent& p : plots) {
    if (p.firstX != 0.0 && p.firstX < lowest) lowest = p.firstX;
    if (p.lastX > highest) highest = p.lastX;
  }
  // Example: first wavelengths 380 and 412 and last 730 give 400 and 700; 350 rounds half to even,
  // 3.5 to 4, giving 400.
  const double min = static_cast<double>(RoundHalfEven(lowest / 100.0)) * 100.0;
  const double max = static_cast<double>(RoundHalfEven(highest / 100.0)) * 100.0;
  if (!(min < max)) return std::nullopt;
  return AxisRange{min, max};
}

double ReflectanceTickAfterZoom(AxisRange range) {
  // Example: a range of 0 to 1200 gives 100 * round(2) = 200; a span below 300 rounds to 0, which
  // means automatic spacing.
  return 100.0 * static_cast<double>(RoundHalfEven((range.max - range.min) / 600.0));
}

double WavelengthTickAfterZoom(AxisRange range) {
  return static_cast<double>(RoundHalfEven((range.max - range.min) / 20.0));
}

// A zero, non-finite or unusable span, or maxLabels below 1, falls back to a spacing of 1.
double AutomaticTickInterval(AxisRange range, int maxLabels) {
  const double span = std::abs(range.max - range.min);
  if (!(span > 0.0) || !std::isfinite(span) || maxLabels < 1) return 1.0;
  const double rough = span / maxLabels;
  // Example: a span of 300 with 10 labels gives rough 30 and magnitude 10; 10 and 20 fall short,
  // so the spacing is 50.
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * magnitude >= rough) return step * magnitude;
  }
  return 10.0 * magnitude;
}

double DeltaE(const LabTriple& sample, const LabTriple& reference) {
  const double dL = static_cast<double>(sample.L) - reference.L;
  const double da = static_cast<double>(sample.a) - reference.a;
  const double db = static_cast<double>(sample.b) - reference.b;
  return std::sqrt(dL * dL + da * da + db * db);
}

std::string ColourValueText(double value) { return FormatFixed(value, 4, 2); }

std::array<std::string, 3> ChannelShareTexts(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const int sum = red + green + blue;
  if (sum == 0) return {"0 %", "0 %", "0 %"};
  // Example: 100, 50, 50 sum to 200, so red is 100 / 2 = 50.00 %; the sum is computed as int, so
  // it cannot wrap.
  auto share = [sum](std::uint8_t channel) { return FormatFixed(channel / (sum / 100.0), 7, 2) + " %"; };
  return {share(red), share(green), share(blue)};
}

std::string LampTimeText(std::int32_t minutes) {
  // A counter from an old or damaged record may be negative; show it as it is rather than wrapping.
  const std::int64_t m = minutes;
  // Integer division truncates toward zero, so -125 minutes shows as "-2h -5m".
  return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
}

// Fewer than two rows means no data rows, so the result is empty. Example: pressed on row 5,
// released on row 0, with 4 rows, clamps to rows 1 to 3.
RowSelection SelectRows(int pressRow, int releaseRow, int rowCount) {
  if (rowCount <= 1) return {};
  int first = std::min(pressRow, releaseRow);
  int last = std::max(pressRow, releaseRow);
  first = std::clamp(first, 1, rowCount - 1);
  last = std::clamp(last, 1, rowCount - 1);
  return {first, last};
}

}  // namespace orv
