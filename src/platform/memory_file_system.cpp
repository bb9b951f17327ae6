/*
 * Keeps a file system in maps and sets and produces the failures set in `faults`. A reader gets
 * its own copy of a file's bytes, so later changes to the map do not reach it. An output gathers
 * its bytes privately and puts them under its path only on Rename; discarding or destroying it
 * before that leaves the old entry alone. Outputs share the owner's lock, its total of bytes
 * written and its count of open outputs, so the file system must outlive them.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmora {
namespace {

// A copy of a file's bytes, failing past the read limit.
class MemoryFile final : public ByteSource {
 public:
  MemoryFile(std::vector<std::uint8_t> bytes, std::optional<std::uint64_t> read_limit, bool regular)
      : bytes_(std::move(bytes)), read_limit_(read_limit), regular_(regular) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    if (Error() != 0 || pos_ >= bytes_.size()) return 0;
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - pos_));
    // With a limit of 10, a read of 4 at position 8 of a longer file delivers 2 bytes and sets
    // EIO; the next read returns 0.
    if (read_limit_ && pos_ + count > *read_limit_) {
      count = *read_limit_ > pos_ ? static_cast<std::size_t>(*read_limit_ - pos_) : 0;
      error_.store(EIO, std::memory_order_release);
    }
    if (count > 0) std::memcpy(dst, bytes_.data() + pos_, count);
    pos_ += count;
    return count;
  }
  bool Seek(std::uint64_t offset) override {
    if (!regular_) return false;
    pos_ = offset;
    return true;
  }
  int Error() const override { return error_.load(std::memory_order_acquire); }
  std::optional<std::uint64_t> Size() const override {
    if (!regular_) return std::nullopt;
    return bytes_.size();
  }
  bool IsRegular() const override { return regular_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::optional<std::uint64_t> read_limit_;
  bool regular_;
  std::uint64_t pos_ = 0;
  std::atomic<int> error_{0};
};

}  // namespace

class MemoryOutput final : public OutputFile {
 public:
  MemoryOutput(MemoryFileSystem& files, std::string path) : files_(files), path_(std::move(path)) {
    const std::lock_guard<std::mutex> lock(files_.mutex_);
    ++files_.open_outputs_;
  }
  ~MemoryOutput() override { Discard(); }

  std::size_t Write(const std::uint8_t* src, std::size_t n) override {
    if (done_ || Error() != 0) return 0;
    const std::lock_guard<std::mutex> lock(files_.mutex_);
    std::size_t taken = n;
    const auto& limit = files_.faults.write_limit;
    if (limit && files_.written_ + n > *limit) {
      // With a limit of 100 and 90 bytes already taken across outputs, a write of 20 takes 10 and
      // sets ENOSPC. The inner min keeps the unsigned subtraction from wrapping if the total is
      // already past the limit.
      taken = static_cast<std::size_t>(*limit - std::min(*limit, files_.written_));
      SetError(ENOSPC);
    }
    bytes_.insert(bytes_.end(), src, src + taken);
    // Discarding an output does not give its bytes back.
    files_.written_ += taken;
    return taken;
  }
  bool Flush() override { return Error() == 0; }
  bool Sync() override { return Step(files_.faults.fail_sync, EIO); }
  bool Rename() override {
    if (done_ || !Step(files_.faults.fail_rename, EXDEV)) return false;
    {
      const std::lock_guard<std::mutex> lock(files_.mutex_);
      files_.files[path_] = std::move(bytes_);
      files_.links.erase(path_);
      files_.pipes.erase(path_);
    }
    SetPublished();
    // Takes the lock itself, so the scope above has to end first: std::mutex is not recursive.
    Finish();
    return true;
  }
  bool SyncFolder() override { return Step(files_.faults.fail_folder_sync, EIO); }
  void Discard() override { Finish(); }

 private:
  bool Step(bool fail, int error) {
    // An earlier error stands and stops later steps, so an output whose write fell short is not
    // renamed into place.
    if (Error() != 0) return false;
    if (fail) SetError(error);
    return !fail;
  }
  void Finish() {
    // The destructor comes here again after a Rename or Discard; the flag keeps the count from
    // dropping twice.
    if (done_) return;
    done_ = true;
    const std::lock_guard<std::mutex> lock(files_.mutex_);
    --files_.open_outputs_;
  }

  MemoryFileSystem& files_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  bool done_ = false;
};

MemoryFileSystem::MemoryFileSystem(const MemoryFileSystem& other) : FileSystem() {
  const std::lock_guard<std::mutex> lock(other.mutex_);
  faults = other.faults;
  files = other.files;
  pipes = other.pipes;
  links = other.links;
  directories = other.directories;
  written_ = other.written_;
}

std::unique_ptr<ByteSource> MemoryFileSystem::OpenRead(const std::string& path, int& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (directories.count(path) != 0) {
    error = EISDIR;
    return nullptr;
  }
  const auto found = files.find(path);
  const bool pipe = pipes.count(path) != 0;
  if (found == files.end() && !pipe) {
    error = ENOENT;
    return nullptr;
  }
  std::vector<std::uint8_t> bytes;
  // A pipe without an entry in `files` opens as an empty source.
  if (found != files.end()) bytes = found->second;
  return std::make_unique<MemoryFile>(std::move(bytes), faults.read_limit, !pipe);
}

std::unique_ptr<OutputFile> MemoryFileSystem::CreateOutput(const std::string& path,
                                                           IoPool* /*pool*/, int& error) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (directories.count(path) != 0) {
      error = EISDIR;
      return nullptr;
    }
  }
  if (faults.fail_create) {
    error = EACCES;
    return nullptr;
  }
  // The constructor locks the same mutex, hence the block above that releases it first.
  return std::make_unique<MemoryOutput>(*this, path);
}

EntryKind MemoryFileSystem::Examine(const std::string& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (directories.count(path) != 0) return EntryKind::kDirectory;
  if (links.count(path) != 0) return EntryKind::kLink;
  // Tested before `files`, since a pipe may have its bytes there and would otherwise pass for a
  // regular file.
  if (pipes.count(path) != 0) return EntryKind::kOther;
  return files.count(path) != 0 ? EntryKind::kRegular : EntryKind::kMissing;
}

}  // namespace velmora
