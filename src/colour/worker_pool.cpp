#include "colour/worker_pool.h"

#include <system_error>

#include "platform/thread_priority.h"

namespace orv {

unsigned WorkerPool::Start(unsigned count, bool lowerPriority, std::function<void(unsigned)> body,
                           std::function<void()> onLastEnded) {
  lowerPriority_ = lowerPriority;
  body_ = std::move(body);
  onLastEnded_ = std::move(onLastEnded);
  {
    // Every thread counts as running before the first starts: one that ends at once is not taken for the last.
    std::lock_guard guard(lock_);
    running_ = static_cast<int>(count);
    allEnded_ = count == 0;
    started_ = ended_ = std::chrono::steady_clock::now();
  }
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([this, i] { Run(i); });
    } catch (const std::system_error&) {
      std::lock_guard guard(lock_);
      running_ -= static_cast<int>(count - i);
      if (running_ == 0) {
        ended_ = std::chrono::steady_clock::now();
        allEnded_ = true;
      }
      return i;
    }
  }
  return count;
}

void WorkerPool::Run(unsigned index) {
  if (lowerPriority_) LowerThreadPriority();
  body_(index);
  bool last = false;
  {
    std::lock_guard guard(lock_);
    last = --running_ == 0;
    if (last) ended_ = std::chrono::steady_clock::now();
  }
  if (!last) return;
  // The callback comes before the end is announced, so that whoever sees the end has seen the callback.
  if (onLastEnded_) onLastEnded_();
  {
    std::lock_guard guard(lock_);
    allEnded_ = true;
  }
  endedSignal_.notify_all();
}

bool WorkerPool::IsFinished() const {
  std::lock_guard guard(lock_);
  return allEnded_;
}

bool WorkerPool::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  return endedSignal_.wait_for(guard, timeout, [&] { return allEnded_; });
}

void WorkerPool::Join() {
  for (std::jthread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

double WorkerPool::seconds() const {
  std::lock_guard guard(lock_);
  return std::chrono::duration<double>(ended_ - started_).count();
}

}  // namespace orv
