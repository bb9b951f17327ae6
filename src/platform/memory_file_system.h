// Files held in memory, with failures to order: for tests and fuzzing of
// whole batches without touching the disk.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
  int OpenOutputs() const { return open_outputs_; }

 private:
  friend class MemoryOutput;
  std::uint64_t written_ = 0;
  int open_outputs_ = 0;
};

}  // namespace velmora
