/*
 * Builds three step traces from a shutter parameter block by adding its delays in order (shutter,
 * camera integration, trigger), each extended to a common end.
 */
#include "instruments/timing_diagram.h"

#include <algorithm>

namespace orv {

std::array<TimingTrace, 3> TimingDiagram(const ShutPar& p) {
  // Sums in double: the block's values are 16-bit, their sums are not.
  const double delay = p.ShutDelay;
  const double raised = delay + p.ShutRaiseDelay;
  const double open = raised + p.ShutTime;
  const double closed = open + p.ShutDownDelay;
  std::array<TimingTrace, 3> t{TimingTrace{"Shutter", {}}, TimingTrace{"Camera IT", {}}, TimingTrace{"Trigger", {}}};
  double end;
  // ShutDelay 10, raise 5, time 20, down 5, acqDelay 3, acqTime 50 give shutter corners at 10, 15,
  // 35, 40 and integration from 43 to 93. In bpmode the shutter stays at 1 and integration starts
  // at acqDelay.
  if (!p.bpmode) {
    const double sequence = closed + p.acqDelay;
    end = sequence + p.acqTime;
    t[0].points = {{0, 0}, {delay, 0}, {raised, 1}, {open, 1}, {closed, 0}, {sequence, 0}};
    t[1].points = {{0, 0.01}, {sequence, 0.01}, {sequence, 1}, {end, 1}, {end, 0.01}};
  } else {
    const double start = p.acqDelay;
    end = start + p.acqTime;
    t[0].points = {{0, 1}};
    t[1].points = {{0, 0.01}, {start, 0.01}, {start, 1}, {end, 1}, {end, 0.01}};
  }
  end = std::max(end, static_cast<double>(p.triggerTime));
  if (t[0].points.back().first < end) t[0].points.push_back({end, t[0].points.back().second});
  t[2].points = {{0, -0.01}, {static_cast<double>(p.triggerTime), -0.01}, {static_cast<double>(p.triggerTime), 1.5}};
  if (p.triggerTime < end) t[2].points.push_back({end, 1.5});
  return t;
}

}  // namespace orv
