// Time for the instrument code's waits. The program uses the system's monotonic clock; tests pass a clock
// that advances only when waited on, so a 15-second reconnection costs them nothing.
#pragma once

#include <cstdint>

namespace orv {

class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// The process's monotonic clock with real sleeps.
WaitClock& SystemWaitClock();

// A clock that moves only when slept on; for tests and simulated runs.
class ManualWaitClock final : public WaitClock {
 public:
  std::uint64_t NowMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  void Advance(std::uint64_t ms) { now_ += ms; }

 private:
  std::uint64_t now_ = 0;
};

}  // namespace orv
