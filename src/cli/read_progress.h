// How far the inputs of a command have been read, for its progress line:
// every source opened is counted to the furthest byte it reached, so that
// a second reading of a file (a look at its start, a second pass) does not
// count twice. Sources may be read on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace velmora::cli {

class ReadProgress {
 public:
  // The bytes reached in every path, each path counted once.
  std::uint64_t BytesDone() const;
  // What the progress line shows of reading `total` bytes.
  ProgressCounts Counts(std::uint64_t total) const {
    ProgressCounts counts;
    counts.bytes_done = BytesDone();
    counts.bytes_total = total;
    return counts;
  }
  // `source`, counted under `path`.
  std::unique_ptr<ByteSource> Count(const std::string& path, std::unique_ptr<ByteSource> source);

 private:
  class Counted;

  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::shared_ptr<std::atomic<std::uint64_t>>>> reached_;
};

// Another file system whose reads are counted.
class CountedFiles final : public FileSystemFilter {
 public:
  CountedFiles(FileSystem& inner, ReadProgress& progress)
      : FileSystemFilter(inner), progress_(progress) {}
  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override;

 private:
  ReadProgress& progress_;
};

// The size of a regular file; 0 for anything else (a pipe has no total).
std::uint64_t RegularFileSize(const std::string& path);
// The sum of the sizes of the regular files among `paths`, each once.
std::uint64_t TotalSize(const std::vector<std::string>& paths);

}  // namespace velmora::cli
