// Byte sources and sinks: files, or memory for tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/background_worker.h"

namespace velmora {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `n` bytes; fewer only at the end of the data (0: nothing left).
  virtual std::size_t Read(std::uint8_t* dst, std::size_t n) = 0;
  // Positions the next read; false when the position cannot be set.
  virtual bool Seek(std::uint64_t offset) = 0;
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

class FileSource final : public ByteSource {
 public:
  // nullptr when the file cannot be opened for reading.
  static std::unique_ptr<FileSource> Open(const std::string& path);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::size_t Read(std::uint8_t* dst, std::size_t n) override;
  bool Seek(std::uint64_t offset) override;

 private:
  explicit FileSource(std::FILE* file);
  std::FILE* file_;
};

// Writes through a large buffer of its own, so that small records cost no
// system call each; a full buffer is written in the background while the
// next one fills. A failure shows as a short Write or a false Flush/Close.
class FileSink final : public ByteSink {
 public:
  // nullptr when the file cannot be created or emptied for writing.
  static std::unique_ptr<FileSink> Create(const std::string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  std::size_t Write(const std::uint8_t* src, std::size_t n) override;
  bool Flush() override;
  bool Close() override;

 private:
  explicit FileSink(std::FILE* file);
  // Waits for the background write and takes over its outcome.
  void CollectWriteBehind();

  std::FILE* file_;
  AlignedBytes buffer_;
  std::size_t used_ = 0;
  AlignedBytes behind_;  // being written in the background
  std::size_t behind_used_ = 0;
  bool behind_running_ = false;
  bool behind_failed_ = false;
  std::unique_ptr<BackgroundWorker> worker_;
  bool failed_ = false;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<std::uint8_t>& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override;
  bool Seek(std::uint64_t offset) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t pos_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  std::size_t Write(const std::uint8_t* src, std::size_t n) override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace velmora
