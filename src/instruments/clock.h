// Time for the instruments' waits. Blocking waits and time-outs go through a Clock, so that tests and the
// command-line tool can run them in simulated time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace orv {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
  virtual void WaitMs(std::int64_t ms) = 0;
};

// Monotonic wall-clock time; waits sleep.
Clock& SystemClock();

// Simulated time: a wait moves the time on at once. `onWait` (optional) runs after each wait, on the waiting
// thread, with the new time.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t startMs = 0) : now_(startMs) {}
  std::int64_t NowMs() override { return now_.load(); }
  void WaitMs(std::int64_t ms) override {
    const std::int64_t t = now_.fetch_add(ms > 0 ? ms : 0) + (ms > 0 ? ms : 0);
    if (onWait) onWait(t);
  }
  void Advance(std::int64_t ms) { now_ += ms; }
  std::function<void(std::int64_t nowMs)> onWait;

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace orv
