// A read window over a ByteSource: large reads below, cheap peeks and
// one-byte steps above, so a parser can scan in memory and never seek per
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_stream.h"

namespace velmora {

class BufferedReader {
 public:
  static constexpr std::size_t kDefaultChunk = std::size_t{1} << 20;

  explicit BufferedReader(ByteSource& source, std::size_t chunk = kDefaultChunk);

  // File position of the next byte.
  std::uint64_t Tell() const { return base_ + pos_; }
  // False when the position cannot be set; the reader is then unchanged.
  bool Seek(std::uint64_t offset);
  // Copies up to `n` bytes and moves past them; fewer only at the end.
  std::size_t Read(std::uint8_t* dst, std::size_t n);

  // Makes up to `n` bytes at the position contiguous in memory and returns
  // how many there are (fewer than `n` only at the end of the data).
  std::size_t Ensure(std::size_t n);
  // The bytes at the position; valid until the next Ensure, Read or Seek.
  const std::uint8_t* Data() const { return buffer_.data() + pos_; }
  std::size_t Available() const { return end_ - pos_; }
  // Moves forward within the available bytes.
  void Advance(std::size_t n) { pos_ += n; }

 private:
  ByteSource& source_;
  std::size_t chunk_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

}  // namespace velmora
