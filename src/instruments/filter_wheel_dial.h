// The filter wheel window's dial: the colour of each filter's circle and where it is drawn for a wheel angle.
#pragma once

#include <cstdint>

namespace orv {

struct DialColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const DialColour&) const = default;
};

// Circle i (1..14): the colour of wavelength 300 + 30 i nm, channels truncated; circle 1 black, circle 2 white.
DialColour FilterCircleColour(int i);

struct DialPoint {
  double x = 0, y = 0;
};
// Centre of circle i for the wheel angle (degrees): at ((trunc(angle) + 1) mod 360) - (i - 1) * 25.714285714
// + 90 degrees on a circle of radius 50 around (50, 50).
DialPoint FilterCircleCentre(float angleDegrees, int i);
// The pointer: angle - 135 degrees on radius 5 around (57, 57).
DialPoint DialPointer(float angleDegrees);

}  // namespace orv
