// Bytes handed from a writer on one thread to a reader on another through
// a bounded buffer: a producer that writes to a ByteSink (a conversion) can
// feed a consumer that reads a ByteSource (a file reader) without the whole
// output ever being held in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/byte_stream.h"

namespace velmora {

class BytePipe {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{1} << 20;
  explicit BytePipe(std::size_t capacity = kDefaultCapacity);
  BytePipe(const BytePipe&) = delete;
  BytePipe& operator=(const BytePipe&) = delete;

  // Writer side. Waits while the buffer is full; takes fewer bytes than
  // given only once the reader has gone.
  std::size_t Write(const std::uint8_t* src, std::size_t n);
  // No more bytes will come. With an error number, the reader sees the end
  // as a failed read with that error rather than the end of the data.
  void CloseWriter(int error = 0);

  // Reader side. Waits until `n` bytes are there or the writer has closed.
  std::size_t Read(std::uint8_t* dst, std::size_t n);
  int Error() const;
  // The reader wants nothing more: waiting and later writes end at once.
  void CloseReader();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> ring_;
  std::size_t head_ = 0;  // next byte to read
  std::size_t used_ = 0;
  bool writer_closed_ = false;
  bool reader_closed_ = false;
  int error_ = 0;
};

// The reading end as a ByteSource: not regular, not seekable.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(BytePipe& pipe) : pipe_(pipe) {}
  std::size_t Read(std::uint8_t* dst, std::size_t n) override { return pipe_.Read(dst, n); }
  bool Seek(std::uint64_t /*offset*/) override { return false; }
  int Error() const override { return pipe_.Error(); }
  bool IsRegular() const override { return false; }

 private:
  BytePipe& pipe_;
};

}  // namespace velmora
