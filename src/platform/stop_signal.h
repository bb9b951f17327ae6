// A request to stop long work, set from another thread or a signal handler
// and looked at between steps.
#pragma once

#include <atomic>

namespace velmora {

class StopSignal {
 public:
  // Safe in a signal handler: a lock-free store.
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
  void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
};

}  // namespace velmora
