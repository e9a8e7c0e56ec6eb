/*
 * Computes where the L*a*b* graph's points and axes fall in the paint area, and builds the
 * statistics table shown beside it. MakeLabView turns a paint area and two scroll-bar angles into
 * a centre and scales. ProjectLabPoint uses those, with SinDegrees and CosDegrees, to map one
 * point to pixels. ProjectLabAxes reuses ProjectLabPoint on each axis end after mirroring b and z.
 * MakeLabGraphTable writes every number through LabGraphNumber.
 */
#include "image/lab_graph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/number_format.h"

namespace orv {

double SinDegrees(int degrees) {
  switch (degrees) {
    case 0: return 0.0;
    case 30: return 0.5;
    case 90: return 1.0;
    // Angles without an exact case go through radians, so 45 gives about 0.7071 with the usual
    // rounding residue.
    default: return std::sin(degrees * std::numbers::pi / 180.0);
  }
}

double CosDegrees(int degrees) {
  switch (degrees) {
    case 0: return 1.0;
    case 60: return 0.5;
    case 90: return 0.0;
    default: return std::cos(degrees * std::numbers::pi / 180.0);
  }
}

LabView MakeLabView(int width, int height, int azimuth, int elevation) {
  LabView v;
  v.azimuth = std::clamp(azimuth, 0, kLabViewMaxAngle);
  v.elevation = std::clamp(elevation, 0, kLabViewMaxAngle);
  v.centreX = width / 2;
  v.centreY = height / 2;
  // Integer width over the double 150.0 keeps the fraction: width 300 gives centreX 150 and scaleX
  // 2.0, while width 301 gives centreX 150 and scaleX about 2.0067.
  v.scaleX = width / kLabViewUnits;
  v.scaleY = height / kLabViewUnits;
  return v;
}

namespace {
// Truncation toward zero of a value that may lie far outside int (a hostile point is still a float).
int Truncate(double v) {
  // NaN is the only value unequal to itself, so NaN maps to 0 and never reaches the cast.
  if (!(v == v)) return 0;
  v = std::trunc(v);
  // Clamping to plus or minus 1e9 keeps the cast within int range.
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int>(v);
}
}  // namespace

LabScreenPoint ProjectLabPoint(const LabView& view, float a, float b, float z) {
  const double ca = CosDegrees(view.azimuth), sa = SinDegrees(view.azimuth);
  const double ce = CosDegrees(view.elevation), se = SinDegrees(view.elevation);
  LabScreenPoint p;
  // Screen y grows downwards, so y is subtracted from the centre. For example, on a 300x300 area
  // at azimuth 0 and elevation 90, a=10 and b=20 give x = 20 + 150 = 170 and y = 150 - 40 = 110.
  p.x = Truncate((ca * a + sa * b) * view.scaleX) + view.centreX;
  p.y = view.centreY - Truncate((ce * z + se * b) * view.scaleY);
  return p;
}

std::array<LabScreenAxis, 3> ProjectLabAxes(const LabView& view) {
  std::array<LabScreenAxis, 3> out;
  // Negating b and z maps an end from the axis table's frame into the frame of the points.
  auto end = [&](const std::array<float, 3>& e) { return ProjectLabPoint(view, e[0], -e[1], -e[2]); };
  for (std::size_t i = 0; i < kLabAxes.size(); ++i)
    out[i] = {kLabAxes[i].name, end(kLabAxes[i].from), end(kLabAxes[i].to)};
  return out;
}

std::string LabGraphTitle(int counter, std::string_view imageName) {
  return "L*a*b* ROI N. " + std::to_string(counter) + " on " + std::string(imageName);
}

std::string LabGraphNumber(double value) { return FormatFixed(value, 4, 3); }

LabGraphTable MakeLabGraphTable(std::string_view imageName, const Roi& roi, const RoiStatistics& st,
                                const TPixelForReflect& bandTable, bool labImage) {
  LabGraphTable t;
  if (st.n == 0 || !st.hasColour) return t;
  t.push_back({"Name:", std::string(imageName), "", "", ""});
  t.push_back({"position:", "X1=" + std::to_string(roi.x0), "X2=" + std::to_string(roi.x1),
               "Y1=" + std::to_string(roi.y0), "Y2=" + std::to_string(roi.y1)});
  t.push_back({"", " mean", " min", " max", " std.d."});
  const std::array<float, 3> mean{st.colour.L, st.colour.a, st.colour.b};
  const char* names[3] = {"  L*", "  a*", "  b*"};
  for (int k = 0; k < 3; ++k)
    t.push_back({names[k], LabGraphNumber(mean[k]), LabGraphNumber(st.minimum[k]), LabGraphNumber(st.maximum[k]),
                 LabGraphNumber(st.stdDev[k])});
  t.push_back({"lambda", "reflectance", "", "", ""});
  if (!labImage) {
    // Only bands that have both a wavelength and a mean get a row.
    const std::size_t n = std::min(bandTable.size(), st.mean.size());
    for (std::size_t b = 0; b < n; ++b)
      t.push_back({LabGraphNumber(bandTable[b].wavelength), LabGraphNumber(st.mean[b]), "", "", ""});
  }
  return t;
}

}  // namespace orv
