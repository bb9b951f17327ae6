#include "platform/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace velmora {

namespace {

constexpr std::size_t kSinkBuffer = std::size_t{4} << 20;

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  // A directory opens for reading on some systems but holds no bytes.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(file));
}

FileSource::FileSource(std::FILE* file) : file_(file) {
  // Readers above this one take large blocks; a stdio buffer would only copy.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileSource::~FileSource() {
  std::fclose(file_);
}

std::size_t FileSource::Read(std::uint8_t* dst, std::size_t n) {
  return std::fread(dst, 1, n, file_);
}

bool FileSource::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::unique_ptr<FileSink> FileSink::Create(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<FileSink>(new FileSink(file));
}

FileSink::FileSink(std::FILE* file) : file_(file), buffer_(kSinkBuffer), behind_(kSinkBuffer) {}

FileSink::~FileSink() {
  if (file_ != nullptr) Close();
}

void FileSink::CollectWriteBehind() {
  if (!behind_running_) return;
  worker_->Wait();
  behind_running_ = false;
  if (behind_failed_) failed_ = true;
}

std::size_t FileSink::Write(const std::uint8_t* src, std::size_t n) {
  if (failed_ || file_ == nullptr) return 0;
  if (used_ + n > buffer_.size()) {
    // Hand the full buffer to the background and fill the other one.
    CollectWriteBehind();
    if (failed_) return 0;
    buffer_.swap(behind_);
    behind_used_ = used_;
    used_ = 0;
    if (!worker_) worker_ = std::make_unique<BackgroundWorker>();
    behind_running_ = true;
    worker_->Start([this] {
      if (std::fwrite(behind_.data(), 1, behind_used_, file_) != behind_used_) {
        behind_failed_ = true;
      }
    });
  }
  if (n > buffer_.size()) {
    CollectWriteBehind();
    if (failed_) return 0;
    const std::size_t written = std::fwrite(src, 1, n, file_);
    if (written != n) failed_ = true;
    return written;
  }
  if (n > 0) std::memcpy(buffer_.data() + used_, src, n);
  used_ += n;
  return n;
}

bool FileSink::Flush() {
  if (file_ == nullptr) return !failed_;
  CollectWriteBehind();
  if (failed_) return false;
  if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) failed_ = true;
  used_ = 0;
  if (!failed_ && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool FileSink::Close() {
  if (file_ == nullptr) return !failed_;
  const bool flushed = Flush();
  worker_.reset();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) failed_ = true;
  return flushed && closed;
}

std::size_t MemorySource::Read(std::uint8_t* dst, std::size_t n) {
  if (pos_ >= size_) return 0;
  const std::size_t count = std::min<std::uint64_t>(n, size_ - pos_);
  if (count > 0) std::memcpy(dst, data_ + pos_, count);
  pos_ += count;
  return count;
}

bool MemorySource::Seek(std::uint64_t offset) {
  pos_ = offset;  // past the end is allowed, as with files: reads then give nothing
  return true;
}

std::size_t MemorySink::Write(const std::uint8_t* src, std::size_t n) {
  bytes_.insert(bytes_.end(), src, src + n);
  return n;
}

}  // namespace velmora
