#include "platform/byte_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace velmora {

namespace {

constexpr std::size_t kSinkBuffer = std::size_t{4} << 20;

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, int& error,
                                             const StopSignal* stop) {
  // Without O_NONBLOCK, opening a pipe waits until something writes to it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // A directory opens for reading but holds no recording.
    error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  const bool regular = S_ISREG(info.st_mode);
  std::optional<std::uint64_t> size;
  if (regular) {
    size = static_cast<std::uint64_t>(info.st_size);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return std::unique_ptr<FileSource>(new FileSource(fd, regular, size, stop));
}

FileSource::~FileSource() {
  ::close(fd_);
}

std::size_t FileSource::Read(std::uint8_t* dst, std::size_t n) {
  if (Error() != 0) return 0;
  std::size_t got = 0;
  while (got < n) {
    if (!WaitForData()) break;
    const ::ssize_t step = ::read(fd_, dst + got, n - got);
    if (step > 0) {
      got += static_cast<std::size_t>(step);
    } else if (step == 0) {
      break;
    } else if (errno == EINTR && !(stop_ != nullptr && stop_->Requested())) {
      continue;
    } else {
      error_.store(errno, std::memory_order_release);
      break;
    }
  }
  return got;
}

bool FileSource::WaitForData() {
  // A regular file never waits for long; a pipe may wait for ever, so it
  // is watched in short steps for a stop request, which a signal alone
  // cannot deliver when it comes just before the read.
  if (regular_ || stop_ == nullptr) return true;
  for (;;) {
    if (stop_->Requested()) {
      error_.store(EINTR, std::memory_order_release);
      return false;
    }
    pollfd watched{fd_, POLLIN, 0};
    const int ready = ::poll(&watched, 1, 100);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read reports it
  }
}

bool FileSource::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<::off_t>::max())) return false;
  return ::lseek(fd_, static_cast<::off_t>(offset), SEEK_SET) >= 0;
}

FileSink::FileSink(int fd, IoPool* pool) : fd_(fd), pool_(pool) {}

FileSink::~FileSink() {
  if (fd_ >= 0) Close();
}

bool FileSink::WriteAll(const std::uint8_t* src, std::size_t n, int& error) {
  std::size_t done = 0;
  while (done < n) {
    const ::ssize_t step = ::write(fd_, src + done, n - done);
    if (step > 0) {
      done += static_cast<std::size_t>(step);
    } else if (step < 0 && errno == EINTR) {
      continue;
    } else {
      error = step < 0 ? errno : EIO;
      written_ += done;
      return false;
    }
  }
  written_ += done;
  return true;
}

bool FileSink::WriteBlock(const std::uint8_t* src, std::size_t n, int& error) {
  const std::uint64_t from = written_;
  if (!WriteAll(src, n, error)) return false;
  StartWriteback(from, n);
  return true;
}

void FileSink::SizeBuffer(AlignedBytes& buffer) {
  // Only the bytes written into it are ever looked at.
  if (pool_ != nullptr) {
    buffer = pool_->TakeBuffer(pool_->Block(kSinkBuffer));
  } else {
    buffer.ResizeForOverwrite(kSinkBuffer);
  }
}

void FileSink::StartWriteback(std::uint64_t from, std::size_t n) {
#if defined(__linux__)
  // The sync before the rename then waits only for the last bytes, not for
  // the whole file; a batch of many outputs pays that wait once per output.
  // Only a hint: a failure shows, if at all, in the sync.
  if (n > 0) {
    ::sync_file_range(fd_, static_cast<::off_t>(from), static_cast<::off_t>(n),
                      SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)from;
  (void)n;
#endif
}

void FileSink::CollectWriteBehind() {
  if (!behind_running_) return;
  worker_->Wait();
  behind_running_ = false;
  if (behind_error_ != 0 && error_ == 0) error_ = behind_error_;
}

std::size_t FileSink::Write(const std::uint8_t* src, std::size_t n) {
  if (error_ != 0 || fd_ < 0) return 0;
  if (buffer_.size() == 0) SizeBuffer(buffer_);
  if (used_ + n > buffer_.size()) {
    CollectWriteBehind();
    if (error_ != 0) return 0;
    if (pool_ != nullptr && !pool_->OwnThreads()) {
      // Written on this thread (IoPool::SetThreadPolicy).
      if (!WriteBlock(buffer_.data(), used_, error_)) return 0;
      used_ = 0;
    } else {
      // Hand the full buffer to the background and fill the other one.
      if (behind_.size() == 0) SizeBuffer(behind_);
      buffer_.swap(behind_);
      behind_used_ = used_;
      used_ = 0;
      if (!worker_) {
        worker_ = pool_ != nullptr ? pool_->TakeWorker() : std::make_unique<BackgroundWorker>();
      }
      behind_running_ = true;
      worker_->Start([this] { WriteBlock(behind_.data(), behind_used_, behind_error_); });
    }
  }
  if (n > buffer_.size()) {
    CollectWriteBehind();
    if (error_ != 0) return 0;
    return WriteAll(src, n, error_) ? n : 0;
  }
  if (n > 0) std::memcpy(buffer_.data() + used_, src, n);
  used_ += n;
  return n;
}

bool FileSink::Flush() {
  if (fd_ < 0) return error_ == 0;
  CollectWriteBehind();
  if (error_ != 0) return false;
  if (used_ > 0) WriteAll(buffer_.data(), used_, error_);
  used_ = 0;
  return error_ == 0;
}

bool FileSink::Sync() {
  if (!Flush()) return false;
  if (::fsync(fd_) != 0 && error_ == 0) error_ = errno;
  return error_ == 0;
}

bool FileSink::Close() {
  if (fd_ < 0) return error_ == 0;
  Flush();  // waits for the write behind, if any
  if (pool_ != nullptr) {
    pool_->GiveBack(std::move(worker_));
    pool_->GiveBack(std::move(buffer_));
    pool_->GiveBack(std::move(behind_));
    used_ = 0;
  } else {
    worker_.reset();
  }
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  return error_ == 0;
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
  const std::size_t room = limit_ - std::min(limit_, bytes_.size());
  const std::size_t taken = std::min(n, room);
  bytes_.insert(bytes_.end(), src, src + taken);
  if (taken < n) ++failures_;
  return taken;
}

}  // namespace velmora
