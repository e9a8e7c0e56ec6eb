// The timing diagram of the shutter synchroniser's parameter block: three step traces over time (the block's
// values as they stand, one unit per millisecond).
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "instruments/dtc410.h"

namespace orv {

struct TimingTrace {
  const char* name;                               // "Shutter", "Camera IT", "Trigger"
  std::vector<std::pair<double, double>> points;  // corners of the step trace, in time order
};

inline constexpr char kTimingDiagramTitle[] = "Time Delay";
inline constexpr char kTimingDiagramAxis[] = "[10^-4s]";

std::array<TimingTrace, 3> TimingDiagram(const ShutPar& par);

}  // namespace orv
