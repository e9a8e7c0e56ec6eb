// The rules behind the main window's spectrum chart and colour readouts: where the marker reads a plot, how
// the wavelength axis follows the plots, the label spacing after a zoom, the colour-difference and channel
// share texts. Kept apart from the widgets so that they can be checked without a display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/lab_triple.h"

namespace orv {

inline constexpr int kPlotCount = 5;

// Value label of a plot with no value at the marker.
inline constexpr const char* kNoMarkerValue = " ---";

// The wavelength axis range the chart starts with and returns to.
inline constexpr double kDefaultWavelengthMin = 400.0;
inline constexpr double kDefaultWavelengthMax = 700.0;

// Label spacing of the reflectance axis at the plot range of the settings ("1:1").
inline constexpr double kUnzoomedReflectanceTick = 0.2;

// Index of the point a marker at `marker` nm reads in a plot of `count` points spread evenly from `firstX` to
// `lastX`: round((marker - firstX) * (count - 1) / (lastX - firstX)), halves to even. Nothing when the index
// falls outside the plot. A plot of one point (or whose first and last wavelength coincide) is read at its
// only point when the marker rounds to it, since the general rule would divide by zero there.
std::optional<std::size_t> MarkerIndex(double marker, double firstX, double lastX, std::size_t count);

// The value label of one plot: " " + the value at the marker index in general format with 5 significant
// digits, or " ---". `xs` and `ys` are the plot's points (same length).
std::string MarkerValueText(double marker, std::span<const double> xs, std::span<const double> ys);

// The caption of the marker box for a marker at `marker` nm: "Marker at " + whole nanometres + " nm".
std::string MarkerCaption(double marker);

struct AxisRange {
  double min = 0.0;
  double max = 0.0;
  bool operator==(const AxisRange&) const = default;
};

// First and last wavelength of a plot that holds points.
struct PlotExtent {
  double firstX = 0.0;
  double lastX = 0.0;
};

// The wavelength axis fitted to the plots: the smallest first wavelength that is not 0 (starting from 50000)
// and the largest last wavelength (starting from 1), each rounded to the nearest multiple of 100 nm. Nothing
// when the rounded minimum is not below the rounded maximum (the axis then keeps its range).
std::optional<AxisRange> FittedWavelengthRange(std::span<const PlotExtent> plots);

// Label spacing after a zoom, 0 meaning automatic: 100 * round((max - min) / 600) on the reflectance axis and
// round((max - min) / 20) on the wavelength axis (halves to even).
double ReflectanceTickAfterZoom(AxisRange range);
double WavelengthTickAfterZoom(AxisRange range);

// A "nice" label spacing (1, 2 or 5 times a power of ten) giving at most `maxLabels` labels over the range;
// what the chart uses where the spacing is automatic.
double AutomaticTickInterval(AxisRange range, int maxLabels = 10);

// CIE 1976 colour difference sqrt(dL^2 + da^2 + db^2).
double DeltaE(const LabTriple& sample, const LabTriple& reference);

// An L*a*b* value, chromaticity or colour difference as the readouts and the L*a*b* grid show it: fixed-point
// with 2 decimals and at most 4 significant digits.
std::string ColourValueText(double value);

// The three display channels as shares of their sum, red, green, blue: channel / (sum / 100) with two
// decimals and " %"; all three "0 %" when the sum is 0.
std::array<std::string, 3> ChannelShareTexts(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The lamp operating time as the lamp label shows it: hours + "h " + minutes + "m" ("2h 5m" for 125).
std::string LampTimeText(std::int32_t minutes);

// Rows of a grid chosen with the mouse: the row under the button when it was pressed and when it was released,
// in either order, clamped to the data rows 1 .. rowCount - 1 (row 0 is the header).
struct RowSelection {
  int first = 0;
  int last = -1;
  bool empty() const { return last < first; }
  int count() const { return empty() ? 0 : last - first + 1; }
  bool contains(int row) const { return row >= first && row <= last; }
  bool operator==(const RowSelection&) const = default;
};
RowSelection SelectRows(int pressRow, int releaseRow, int rowCount);

}  // namespace orv
