// A read window over a ByteSource: large reads below, cheap peeks and
// one-byte steps above, so a parser can scan in memory and never seek per
// record. A reader with large blocks reads the next block in the background
// while the current one is scanned, when its pool allows; a source known to
// be smaller than one block is read into a buffer of its own size, with no
// thread. A reader given a pool borrows its buffers and thread there and
// gives them back when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/background_worker.h"
#include "platform/byte_stream.h"
#include "platform/io_pool.h"

namespace velmora {

class BufferedReader {
 public:
  static constexpr std::size_t kDefaultChunk = std::size_t{4} << 20;
  // Blocks at least this large are read ahead on a thread of their own.
  static constexpr std::size_t kReadAheadMinimum = std::size_t{64} << 10;

  // The block size of a reader made without one: kDefaultChunk unless a
  // ScopedReaderChunk is in force.
  static std::size_t DefaultChunk();

  explicit BufferedReader(ByteSource& source, std::size_t chunk = DefaultChunk(),
                          IoPool* pool = nullptr);
  ~BufferedReader();
  BufferedReader(const BufferedReader&) = delete;
  BufferedReader& operator=(const BufferedReader&) = delete;

  // File position of the next byte.
  std::uint64_t Tell() const { return base_ + pos_; }
  // False when the position cannot be set; the reader is then unchanged.
  bool Seek(std::uint64_t offset);
  // Copies up to `n` bytes and moves past them; fewer only at the end.
  std::size_t Read(std::uint8_t* dst, std::size_t n);

  // Makes up to `n` bytes at the position contiguous in memory and returns
  // how many there are (fewer than `n` only at the end of the data).
  std::size_t Ensure(std::size_t n) { return end_ - pos_ >= n ? n : Refill(n); }
  // The bytes at the position; valid until the next Ensure, Read or Seek.
  const std::uint8_t* Data() const { return buffer_.data() + pos_; }
  std::size_t Available() const { return end_ - pos_; }
  // Bytes before the position still in the window, at Data() - Behind();
  // valid as long as Data() is.
  std::size_t Behind() const { return pos_ - valid_from_; }
  // Moves forward within the available bytes.
  void Advance(std::size_t n) { pos_ += n; }

 private:
  // Ensure when the window holds fewer than `n` bytes.
  std::size_t Refill(std::size_t n);
  void FillSynchronously(std::size_t n);
  // Goes back to the blocks asked for once the source has shown more bytes
  // than its size said (a file that grows while it is read).
  void LeaveSizedWindow();
  // Whether the next block may be read ahead on a thread of its own.
  bool ThreadAllowed() const { return pool_ == nullptr || pool_->OwnThreads(); }
  void StartReadAhead();
  // Waits for the block read ahead; false when none was running.
  bool CollectReadAhead();
  void TakeReadAhead();
  // Makes `buffer` hold `size` bytes, of which the first `keep` stay.
  void SizeBuffer(AlignedBytes& buffer, std::size_t size, std::size_t keep);

  ByteSource& source_;
  IoPool* pool_;
  std::size_t chunk_;
  std::size_t requested_chunk_;
  // The source's size when it made the window smaller than requested_chunk_.
  std::optional<std::uint64_t> sized_to_;
  AlignedBytes buffer_;
  std::uint64_t base_ = 0;  // file offset of buffer_[0]
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // Where the file's bytes begin in buffer_: a block read ahead lands
  // behind room whose bytes are left from an earlier block.
  std::size_t valid_from_ = 0;
  std::uint64_t source_offset_ = 0;  // where the source reads next
  bool at_end_ = false;              // the source has nothing after source_offset_

  // Read-ahead: the next block lands in spare_ behind `reserve_` bytes, room
  // for the unread tail of the current window to be put in front of it.
  std::unique_ptr<BackgroundWorker> worker_;
  AlignedBytes spare_;
  std::size_t reserve_ = 0;
  std::size_t ahead_got_ = 0;
  bool ahead_running_ = false;
};

// Sets the block size of readers made without one, for a scope, so that
// tests and fuzzers can put block borders where a small input reaches them.
// Not for use while readers are made on other threads.
class ScopedReaderChunk {
 public:
  explicit ScopedReaderChunk(std::size_t chunk);
  ~ScopedReaderChunk();
  ScopedReaderChunk(const ScopedReaderChunk&) = delete;
  ScopedReaderChunk& operator=(const ScopedReaderChunk&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace velmora
