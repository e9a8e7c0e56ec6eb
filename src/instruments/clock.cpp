/*
 * Supplies the process-wide real-time Clock: NowMs reads the platform millisecond tick and WaitMs
 * sleeps the caller, ignoring zero or negative waits.
 */
#include "instruments/clock.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace orv {
namespace {
class WallClock : public Clock {
 public:
  std::int64_t NowMs() override { return static_cast<std::int64_t>(TickMs()); }
  void WaitMs(std::int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};
}  // namespace

Clock& SystemClock() {
  static WallClock clock;
  return clock;
}

}  // namespace orv
