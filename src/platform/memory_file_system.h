// Files held in memory, with failures to order: for tests and fuzzing of
// whole batches without touching the disk. The workers of a batch with jobs
// write their outputs at once, so the files and the outputs take turns on
// one lock; the public members are for setting up and reading afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace velmora {

class MemoryFileSystem final : public FileSystem {
 public:
  // What fails, and with which system error number.
  struct Faults {
    // Outputs together take this many bytes; a write beyond fails (ENOSPC).
    std::optional<std::uint64_t> write_limit;
    bool fail_create = false;       // CreateOutput fails (EACCES)
    bool fail_sync = false;         // Sync fails (EIO)
    bool fail_rename = false;       // Rename fails (EXDEV)
    bool fail_folder_sync = false;  // SyncFolder fails (EIO)
    // Reading any file past this offset fails (EIO).
    std::optional<std::uint64_t> read_limit;
  };

  MemoryFileSystem() = default;
  // The same files, faults and bytes written; outputs stay with the original.
  MemoryFileSystem(const MemoryFileSystem& other);
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  Faults faults;
  // Regular files by name.
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Names that open but are no regular file (a pipe): their bytes are
  // taken from `files` when present.
  std::set<std::string> pipes;
  // Names that are symbolic links (to nowhere); replacing one replaces it.
  std::set<std::string> links;
  // Names that are directories.
  std::set<std::string> directories;

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override;
  EntryKind Examine(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  bool SameEntry(const std::string& a, const std::string& b) override { return a == b; }

  // Outputs created and not yet committed or discarded.
  int OpenOutputs() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return open_outputs_;
  }

 private:
  friend class MemoryOutput;
  mutable std::mutex mutex_;
  std::uint64_t written_ = 0;
  int open_outputs_ = 0;
};

}  // namespace velmora
