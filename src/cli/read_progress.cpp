/*
 * Measures reading progress by wrapping the sources a command opens. CountedFiles::OpenRead hands
 * each source to ReadProgress::Count, which registers a shared counter under the path and returns
 * a Counted wrapper that raises it; BytesDone adds the counters up from any thread.
 */
#include "cli/read_progress.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace velmora::cli {

// A source that notes the furthest position its reads reached.
class ReadProgress::Counted final : public ByteSourceFilter {
 public:
  Counted(std::unique_ptr<ByteSource> inner, std::shared_ptr<std::atomic<std::uint64_t>> reached)
      : ByteSourceFilter(std::move(inner)), reached_(std::move(reached)) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    const std::size_t got = Inner().Read(dst, n);
    position_ += got;
    // A separate load and store suffice, because each counter has a single Counted writing to it.
    if (position_ > reached_->load(std::memory_order_relaxed)) {
      reached_->store(position_, std::memory_order_relaxed);
    }
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    // A failed seek leaves the position alone, and a successful one does not raise the counter
    // until bytes are read there.
    if (!Inner().Seek(offset)) return false;
    position_ = offset;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> reached_;
  std::uint64_t position_ = 0;
};

std::uint64_t ReadProgress::BytesDone() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t done = 0;
  for (const auto& [path, sources] : reached_) {
    // Two sources of one path that reached 300 and 500 bytes add 500, not 800.
    std::uint64_t furthest = 0;
    for (const auto& reached : sources) {
      furthest = std::max(furthest, reached->load(std::memory_order_relaxed));
    }
    done += furthest;
  }
  return done;
}

std::unique_ptr<ByteSource> ReadProgress::Count(const std::string& path,
                                                std::unique_ptr<ByteSource> source) {
  if (!source) return source;
  auto reached = std::make_shared<std::atomic<std::uint64_t>>(0);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The map shares ownership, so the count remains after the source is closed.
    reached_[path].push_back(reached);
  }
  return std::make_unique<Counted>(std::move(source), std::move(reached));
}

std::unique_ptr<ByteSource> CountedFiles::OpenRead(const std::string& path, int& error) {
  return progress_.Count(path, Inner().OpenRead(path, error));
}

std::uint64_t RegularFileSize(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::uint64_t TotalSize(const std::vector<std::string>& paths) {
  std::uint64_t total = 0;
  // The set drops repeated paths, matching BytesDone, which also counts by path.
  for (const std::string& path : std::set<std::string>(paths.begin(), paths.end())) {
    total += RegularFileSize(path);
  }
  return total;
}

}  // namespace velmora::cli
