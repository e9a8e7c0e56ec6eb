// The L*a*b* 3D graph of a region: where its points and axes fall in the paint area for a view angle, and the
// table of the region's statistics beside it. The window only paints what is computed here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "image/roi_statistics.h"
#include "sif/band_table.h"

namespace orv {

// Scroll bar ranges of the view: both 0..90 degrees.
inline constexpr int kLabViewMaxAngle = 90;
// The paint area spans 150 units of a*, b* or L* across.
inline constexpr double kLabViewUnits = 150.0;

// One view of the cloud: azimuth is the horizontal scroll bar's position, elevation 90 minus the vertical
// one's; the centre is half the paint area, truncated, and the scales are the paint area over 150.
struct LabView {
  int azimuth = 0;
  int elevation = 90;
  int centreX = 0;
  int centreY = 0;
  double scaleX = 0.0;
  double scaleY = 0.0;
};
// The view of a width x height paint area. Angles outside 0..90 are held to it.
LabView MakeLabView(int width, int height, int azimuth, int elevation);

// Sine and cosine of a whole number of degrees, exact at 0, 30, 60 and 90: looking straight down the L* axis the
// points must not move with L* by a rounding residue of cos 90 degrees.
double SinDegrees(int degrees);
double CosDegrees(int degrees);

struct LabScreenPoint {
  int x = 0;
  int y = 0;
};
// A point (a*, b*, z = L* - 50): x = trunc((cos az a + sin az b) sx) + cx, y = cy - trunc((cos el z + sin el b) sy).
// At azimuth 0 and elevation 90, a* grows to the right and b* upwards, whatever L* is.
LabScreenPoint ProjectLabPoint(const LabView& view, float a, float b, float z);

// The axes, in the frame of their table: z counted downwards from the centre and b* mirrored. An end (a, b, z) is
// drawn where the point (a, -b, -z) falls, so the axes turn with the cloud. The name is written at the "to" end.
struct LabAxis {
  std::string_view name;
  std::array<float, 3> from;
  std::array<float, 3> to;
};
inline constexpr std::array<LabAxis, 3> kLabAxes{{
    {"a*", {-60.0f, 0.0f, 60.0f}, {60.0f, 0.0f, 60.0f}},
    {"b*", {0.0f, 60.0f, 60.0f}, {0.0f, -60.0f, 60.0f}},
    {"L*", {0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, -60.0f}},
}};
struct LabScreenAxis {
  std::string_view name;
  LabScreenPoint from;
  LabScreenPoint to;
};
std::array<LabScreenAxis, 3> ProjectLabAxes(const LabView& view);

// The display colour of a point as one integer: red + 256 green + 65536 blue.
inline int LabPointColour(const DisplayColour& c) { return c.red + 256 * c.green + 65536 * c.blue; }

// "L*a*b* ROI N. " + the region's grid row number + " on " + the image name.
std::string LabGraphTitle(int counter, std::string_view imageName);

// The table of the graph, five cells a row: the image name, the region's corners, mean / min / max / standard
// deviation of L*, a*, b*, then the mean reflectance per band (counts images only; an L*a*b* image's mean is no
// spectrum). Empty when no pixel counted or no colour was computed.
using LabGraphTable = std::vector<std::array<std::string, 5>>;
LabGraphTable MakeLabGraphTable(std::string_view imageName, const Roi& roi, const RoiStatistics& st,
                                const TPixelForReflect& bandTable, bool labImage);
// The number form of the table: fixed-point, 3 decimals, at most 4 significant digits.
std::string LabGraphNumber(double value);

}  // namespace orv
