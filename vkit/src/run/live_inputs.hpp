// What a person does to the board while it runs (a key pressed in the window, the pen on the
// panel): actions posted from any thread and carried out on the board's own thread between two
// slices of a live run, at the virtual time the run has reached.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vkit {

class LiveInputs {
 public:
  // From any thread.
  void post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(action));
    pending_.store(true, std::memory_order_release);
  }
  // On the board's thread: the actions posted so far, in order.
  void run_pending() {
    if (!pending_.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(mutex_);
      now.swap(queue_);
      pending_.store(false, std::memory_order_relaxed);
    }
    for (auto& action : now) action();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
  std::atomic<bool> pending_{false};
};

}  // namespace vkit
