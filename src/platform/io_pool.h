// Buffers and I/O threads lent to the readers and outputs of a batch, one
// recording after another, so that each recording does not start threads
// and allocate, fault in and free large buffers of its own. Not shared
// between threads: the readers and outputs lent to run on the thread that
// owns the pool (their jobs run on the workers it lends).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/background_worker.h"
#include "platform/spare_processors.h"

namespace velmora {

class IoPool {
 public:
  // As many buffers as a reader and an output use at once (window, spare,
  // two output buffers) are kept for the next recording.
  static constexpr std::size_t kKeptBuffers = 4;

  IoPool() = default;
  IoPool(const IoPool&) = delete;
  IoPool& operator=(const IoPool&) = delete;

  // The largest block its readers and outputs take, 0 (the default) for
  // their own. Many conversions side by side each take smaller blocks, so
  // that what one copies in is still in the caches when it is used.
  void SetBlockLimit(std::size_t bytes) { block_limit_ = bytes; }
  // Its readers and outputs read ahead and write behind on threads of their
  // own only while `spare` says processors are left over; nullptr (the
  // default): always.
  void SetThreadPolicy(const SpareProcessors* spare) { spare_ = spare; }
  bool OwnThreads() const { return spare_ == nullptr || spare_->Spare(); }
  // `wanted` within the limit.
  std::size_t Block(std::size_t wanted) const {
    return block_limit_ != 0 && block_limit_ < wanted ? block_limit_ : wanted;
  }

  // A buffer for `size` bytes, of unspecified content: the smallest kept
  // one that holds them, else the largest, grown without being cleared.
  AlignedBytes TakeBuffer(std::size_t size);
  // Takes a buffer back; an empty one, or one beyond those kept, is freed.
  void GiveBack(AlignedBytes buffer);

  // A worker idle until its next job; the one given back last, else a new one.
  std::unique_ptr<BackgroundWorker> TakeWorker();
  // Takes back a worker whose last job is done.
  void GiveBack(std::unique_ptr<BackgroundWorker> worker);

 private:
  std::size_t block_limit_ = 0;
  const SpareProcessors* spare_ = nullptr;
  std::vector<AlignedBytes> buffers_;
  std::vector<std::unique_ptr<BackgroundWorker>> workers_;
};

}  // namespace velmora
