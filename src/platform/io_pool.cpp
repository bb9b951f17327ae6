/*
 * Keeps returned buffers and background workers for later outputs, creating new ones only when
 * none is held.
 */
#include "platform/io_pool.h"

#include <utility>

namespace velmora {

AlignedBytes IoPool::TakeBuffer(std::size_t size) {
  AlignedBytes taken;
  if (!buffers_.empty()) {
    std::size_t best = 0;
    // With capacities 2, 8 and 6 and size 4, best moves to 8, the first that fits, then to 6, the
    // tighter fit.
    for (std::size_t i = 1; i < buffers_.size(); ++i) {
      const std::size_t have = buffers_[i].capacity();
      const std::size_t best_have = buffers_[best].capacity();
      const bool fits = have >= size;
      const bool best_fits = best_have >= size;
      // A fitting buffer before one that does not; among fitting ones the
      // smallest, among the others the largest.
      if (fits != best_fits ? fits : (fits ? have < best_have : have > best_have)) best = i;
    }
    taken = std::move(buffers_[best]);
    buffers_.erase(buffers_.begin() + static_cast<std::ptrdiff_t>(best));
  }
  taken.ResizeForOverwrite(size);
  return taken;
}

void IoPool::GiveBack(AlignedBytes buffer) {
  // Once kKeptBuffers are held, a further buffer is dropped on return rather than kept.
  if (buffer.capacity() == 0 || buffers_.size() >= kKeptBuffers) return;
  buffers_.push_back(std::move(buffer));
}

std::unique_ptr<BackgroundWorker> IoPool::TakeWorker() {
  if (workers_.empty()) return std::make_unique<BackgroundWorker>();
  std::unique_ptr<BackgroundWorker> worker = std::move(workers_.back());
  workers_.pop_back();
  return worker;
}

void IoPool::GiveBack(std::unique_ptr<BackgroundWorker> worker) {
  // A FileSink whose buffer never filled up has no worker to return, so null is ignored.
  if (worker) workers_.push_back(std::move(worker));
}

}  // namespace velmora
