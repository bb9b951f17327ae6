// Byte sources and sinks: files, or memory for tests and fuzzing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/background_worker.h"
#include "platform/io_pool.h"
#include "platform/stop_signal.h"

namespace velmora {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes; fewer only at the end of the data or after a read
  // error (0: nothing left). A read error is kept in Error().
  virtual std::size_t Read(std::uint8_t* dst, std::size_t n) = 0;
  // Positions the next read; false when the position cannot be set.
  virtual bool Seek(std::uint64_t offset) = 0;
  // The system's error number of the first failed read; 0 when every read
  // so far ended only at the end of the data.
  virtual int Error() const { return 0; }
  // The number of bytes, when known in advance (a regular file, memory), so
  // that readers can size their buffers to it.
  virtual std::optional<std::uint64_t> Size() const { return std::nullopt; }
  // False for a pipe or a device: reading it has side effects or may wait
  // for a writer, so nothing should read it just to look at it.
  virtual bool IsRegular() const { return true; }
};

// Passes every call on to the source it owns: a wrapper that changes some
// calls (faults, delays, stops) overrides only those.
class ByteSourceFilter : public ByteSource {
 public:
  explicit ByteSourceFilter(std::unique_ptr<ByteSource> inner) : inner_(std::move(inner)) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override { return inner_->Read(dst, n); }
  bool Seek(std::uint64_t offset) override { return inner_->Seek(offset); }
  int Error() const override { return inner_->Error(); }
  std::optional<std::uint64_t> Size() const override { return inner_->Size(); }
  bool IsRegular() const override { return inner_->IsRegular(); }

 protected:
  ByteSource& Inner() const { return *inner_; }

 private:
  std::unique_ptr<ByteSource> inner_;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Bytes taken; fewer than `n` is a failed write.
  virtual std::size_t Write(const std::uint8_t* src, std::size_t n) = 0;
  // Hands buffered bytes on; false when they could not all be written.
  virtual bool Flush() { return true; }
  // Flushes and releases the destination; false when bytes were lost.
  virtual bool Close() { return Flush(); }
};

// A file read with the system's own reads. A pipe or device opens without
// waiting for a writer and is read as it comes.
class FileSource final : public ByteSource {
 public:
  // nullptr when the file cannot be opened for reading (a directory cannot);
  // `error` is then the system's error number. With a stop signal, a read
  // interrupted by a signal gives up once the stop is requested.
  static std::unique_ptr<FileSource> Open(const std::string& path, int& error,
                                          const StopSignal* stop = nullptr);
  static std::unique_ptr<FileSource> Open(const std::string& path) {
    int error = 0;
    return Open(path, error);
  }
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(std::uint8_t* dst, std::size_t n) override;
  bool Seek(std::uint64_t offset) override;
  int Error() const override { return error_.load(std::memory_order_acquire); }
  std::optional<std::uint64_t> Size() const override { return size_; }
  bool IsRegular() const override { return regular_; }

 private:
  FileSource(int fd, bool regular, std::optional<std::uint64_t> size, const StopSignal* stop)
      : fd_(fd), regular_(regular), size_(size), stop_(stop) {}
  // False when a stop was requested while waiting.
  bool WaitForData();

  int fd_;
  bool regular_;
  std::optional<std::uint64_t> size_;
  const StopSignal* stop_;
  // Set by whichever thread reads; looked at by the one that converts.
  std::atomic<int> error_{0};
};

// Writes a file descriptor through a large buffer of its own, so that small
// records cost no system call each; a full buffer is written in the
// background while the next one fills (on the caller's thread when its pool
// says so, IoPool::SetThreadPolicy). A failure shows as a short Write or
// a false Flush/Sync/Close, with the system's error number in Error().
// With a pool, the buffers and the thread are borrowed there and given back
// at Close.
class FileSink final : public ByteSink {
 public:
  // Takes over `fd`, open for writing.
  explicit FileSink(int fd, IoPool* pool = nullptr);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  std::size_t Write(const std::uint8_t* src, std::size_t n) override;
  bool Flush() override;
  // Flushes and asks the system to put the bytes on the disk.
  bool Sync();
  bool Close() override;
  int Error() const { return error_; }

 private:
  // Waits for the background write and takes over its outcome.
  void CollectWriteBehind();
  // Writes all `n` bytes or records the error; false on failure.
  bool WriteAll(const std::uint8_t* src, std::size_t n, int& error);
  // WriteAll of a full buffer, then StartWriteback of its bytes.
  bool WriteBlock(const std::uint8_t* src, std::size_t n, int& error);
  // Asks the system to start putting `n` bytes just written at `from` on
  // the disk.
  void StartWriteback(std::uint64_t from, std::size_t n);
  // Makes an empty buffer ready to be filled.
  void SizeBuffer(AlignedBytes& buffer);

  int fd_;
  IoPool* pool_;
  AlignedBytes buffer_;
  std::size_t used_ = 0;
  AlignedBytes behind_;  // being written in the background
  std::size_t behind_used_ = 0;
  bool behind_running_ = false;
  int behind_error_ = 0;
  std::uint64_t written_ = 0;  // where the next write lands in the file
  std::unique_ptr<BackgroundWorker> worker_;
  int error_ = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override;
  bool Seek(std::uint64_t offset) override;
  std::optional<std::uint64_t> Size() const override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t pos_ = 0;
};

// Keeps the bytes in memory. With a limit, a write that would pass it takes
// only what fits, as a full disk does.
class MemorySink final : public ByteSink {
 public:
  MemorySink() = default;
  explicit MemorySink(std::size_t limit) : limit_(limit) {}

  std::size_t Write(const std::uint8_t* src, std::size_t n) override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Writes that took fewer bytes than they were given.
  std::size_t Failures() const { return failures_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t limit_ = static_cast<std::size_t>(-1);
  std::size_t failures_ = 0;
};

}  // namespace velmora
