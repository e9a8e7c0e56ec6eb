// Scheduling of the calling thread.
#pragma once

namespace orv {

// One step below normal, so that the interface stays responsive: one step of niceness for the calling thread
// alone (on Linux each thread has its own). Nothing happens at the lowest step already.
void LowerThreadPriority();

}  // namespace orv
