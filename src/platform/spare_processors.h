// Whether conversions running side by side leave processors over for each
// to read ahead and write behind on threads of its own. With every
// processor busy, handing a block to another thread only adds wake-ups and
// carries the block from one core's caches to another's; with processors to
// spare (a batch's last large recording, a few recordings on many cores)
// those threads let reading, converting and writing overlap. Whoever runs
// the conversions counts them in and out; their readers and outputs ask it
// as they go (IoPool::SetThreadPolicy).
#pragma once

#include <atomic>

namespace velmora {

class SpareProcessors {
 public:
  // `processors`: how many the conversions share.
  explicit SpareProcessors(int processors) : processors_(processors) {}

  void Enter() { running_.fetch_add(1, std::memory_order_relaxed); }
  void Leave() { running_.fetch_sub(1, std::memory_order_relaxed); }
  bool Spare() const {
    return running_.load(std::memory_order_relaxed) * kThreadsPerConversion <= processors_;
  }

 private:
  // A conversion with threads of its own keeps about three busy: its reads,
  // its conversion and its writes.
  static constexpr int kThreadsPerConversion = 3;
  const int processors_;
  std::atomic<int> running_{0};
};

// Counts a conversion in for a scope.
class SpareProcessorsEntry {
 public:
  explicit SpareProcessorsEntry(SpareProcessors* spare) : spare_(spare) {
    if (spare_ != nullptr) spare_->Enter();
  }
  ~SpareProcessorsEntry() {
    if (spare_ != nullptr) spare_->Leave();
  }
  SpareProcessorsEntry(const SpareProcessorsEntry&) = delete;
  SpareProcessorsEntry& operator=(const SpareProcessorsEntry&) = delete;

 private:
  SpareProcessors* spare_;
};

}  // namespace velmora
