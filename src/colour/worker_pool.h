// The threads of one reconstruction: started together, each running the same work, the end of the last one
// announced to whoever waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class WorkerPool {
 public:
  WorkerPool() = default;
  // Waits for the threads (their work must have been told to stop).
  ~WorkerPool() { Join(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs body(0) .. body(count - 1), each on a thread of its own, optionally one step below normal priority.
  // The last thread to end calls `onLastEnded` (must not block) before IsFinished and WaitFor report the end.
  // Call once. Gives the number of threads started: when the system has no thread for the rest, those count
  // as ended at once, and the caller stops the work of the ones that run and joins them.
  unsigned Start(unsigned count, bool lowerPriority, std::function<void(unsigned)> body,
                 std::function<void()> onLastEnded);

  // True when every thread has ended (its body has returned, and the callback after the last one).
  bool IsFinished() const;
  // Waits at most `timeout` for that; true when it came.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Waits for every thread to end and joins it.
  void Join();
  // From Start to the end of the last thread; once IsFinished.
  double seconds() const;

 private:
  void Run(unsigned index);

  bool lowerPriority_ = false;
  std::function<void(unsigned)> body_;
  std::function<void()> onLastEnded_;
  std::vector<std::jthread> threads_;

  mutable std::mutex lock_;
  std::condition_variable endedSignal_;
  int running_ = 0;        // threads still in their body
  bool allEnded_ = false;  // the last has ended and its callback has returned
  std::chrono::steady_clock::time_point started_, ended_;
};

}  // namespace orv
