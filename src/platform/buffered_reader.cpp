#include "platform/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace velmora {

BufferedReader::BufferedReader(ByteSource& source, std::size_t chunk)
    : source_(source), chunk_(chunk == 0 ? 1 : chunk) {}

bool BufferedReader::Seek(std::uint64_t offset) {
  if (offset >= base_ && offset - base_ <= end_) {
    pos_ = static_cast<std::size_t>(offset - base_);
    return true;
  }
  if (!source_.Seek(offset)) return false;
  base_ = offset;
  pos_ = end_ = 0;
  at_end_ = false;
  return true;
}

std::size_t BufferedReader::Read(std::uint8_t* dst, std::size_t n) {
  const std::size_t got = Ensure(n);
  std::memcpy(dst, Data(), got);
  Advance(got);
  return got;
}

std::size_t BufferedReader::Ensure(std::size_t n) {
  if (end_ - pos_ >= n || at_end_) return std::min(n, end_ - pos_);
  // Keep the unread tail, then fill the rest with large reads.
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  const std::size_t wanted = std::max(n, chunk_);
  if (buffer_.size() < wanted) buffer_.resize(wanted);
  while (end_ < n) {
    const std::size_t got = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (got == 0) {
      at_end_ = true;
      break;
    }
    end_ += got;
  }
  return std::min(n, end_);
}

}  // namespace velmora
