/*
 * Turns a filter index into a circle colour with a straight-line ramp per channel around a centre
 * wavelength, and places circles and the pointer by turning degrees into points on a circle. In
 * each such point y is the centre minus the sine term, so angles grow counterclockwise on a
 * surface whose y runs downward.
 */
#include "instruments/filter_wheel_dial.h"

#include <cmath>
#include <numbers>

namespace orv {
namespace {
std::uint8_t Channel(double v, bool zeroAllowed) {
  // Negative values give 0 and values above 255 are capped at 255 before truncation.
  if (zeroAllowed ? v < 0 : v <= 0) return 0;
  return static_cast<std::uint8_t>(std::trunc(v > 255 ? 255 : v));
}
DialPoint OnCircle(double degrees, double radius, double cx, double cy) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {cx + radius * std::cos(a), cy - radius * std::sin(a)};
}
}  // namespace

DialColour FilterCircleColour(int i) {
  if (i == 1) return {0, 0, 0};
  if (i == 2) return {255, 255, 255};
  const double w = 300.0 + 30.0 * i;
  DialColour c;
  // Circle 5: w = 450, so blue is 255, while green (255 - 100 * 2.55 = 0) and red (-255) both give
  // 0, a pure blue.
  c.blue = Channel(255.0 - std::fabs(w - 450.0) * 2.55, true);
  c.green = Channel(255.0 - std::fabs(w - 550.0) * 2.55, false);
  c.red = Channel(255.0 - std::fabs(w - 650.0) * 2.55, false);
  return c;
}

DialPoint FilterCircleCentre(float angleDegrees, int i) {
  // For an angle of 359.7, trunc gives 359, plus 1 is 360, and mod 360 wraps it to 0.
  const double base = static_cast<double>((static_cast<std::int64_t>(std::trunc(angleDegrees)) + 1) % 360);
  return OnCircle(base - (i - 1) * 25.714285714 + 90.0, 50.0, 50.0, 50.0);
}

DialPoint DialPointer(float angleDegrees) { return OnCircle(static_cast<double>(angleDegrees) - 135.0, 5.0, 57.0, 57.0); }

}  // namespace orv
