/*
 * Carries bytes between a writing and a reading thread through a fixed ring under one mutex. Write
 * blocks while the ring is full and Read until it has all n bytes, so a short count means that a
 * side was closed. Bytes buffered before CloseWriter can still be read.
 */
#include "platform/byte_pipe.h"

#include <algorithm>
#include <cstring>

namespace velmora {

// At least one byte, because the ring size is a divisor below.
BytePipe::BytePipe(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

std::size_t BytePipe::Write(const std::uint8_t* src, std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t done = 0;
  while (done < n) {
    changed_.wait(lock, [this] { return reader_closed_ || used_ < ring_.size(); });
    if (reader_closed_ || writer_closed_) break;
    // Each copy stops at the ring's end and the loop does the rest. With size 8, head_ 6 and used_
    // 4, tail is 2 and room is 4.
    const std::size_t tail = (head_ + used_) % ring_.size();
    const std::size_t room = std::min(ring_.size() - used_, ring_.size() - tail);
    const std::size_t step = std::min(room, n - done);
    std::memcpy(ring_.data() + tail, src + done, step);
    used_ += step;
    done += step;
    changed_.notify_all();
  }
  return done;
}

void BytePipe::CloseWriter(int error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The first close decides the error; later calls cannot replace it.
  if (!writer_closed_) error_ = error;
  writer_closed_ = true;
  changed_.notify_all();
}

std::size_t BytePipe::Read(std::uint8_t* dst, std::size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::size_t done = 0;
  while (done < n) {
    changed_.wait(lock, [this] { return used_ > 0 || writer_closed_ || reader_closed_; });
    if (used_ == 0 || reader_closed_) break;
    const std::size_t run = std::min(used_, ring_.size() - head_);
    const std::size_t step = std::min(run, n - done);
    std::memcpy(dst + done, ring_.data() + head_, step);
    head_ = (head_ + step) % ring_.size();
    used_ -= step;
    done += step;
    changed_.notify_all();
  }
  return done;
}

int BytePipe::Error() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only once the buffered bytes are read is the end known to be the error.
  return used_ == 0 ? error_ : 0;
}

void BytePipe::CloseReader() {
  const std::lock_guard<std::mutex> lock(mutex_);
  reader_closed_ = true;
  changed_.notify_all();
}

}  // namespace velmora
