/*
 * Implements WaitClock with steady_clock milliseconds and real thread sleeps; SystemWaitClock
 * gives every caller the same instance, which is created on the first call.
 */
#include "instruments/wait_clock.h"

#include <chrono>
#include <thread>

namespace orv {
namespace {

class SystemClock final : public WaitClock {
 public:
  // Counts from steady_clock's own epoch, so only the differences between readings have meaning.
  std::uint64_t NowMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

WaitClock& SystemWaitClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace orv
