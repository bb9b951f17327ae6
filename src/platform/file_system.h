// The files a batch conversion opens, names and asks about. Tests and other
// front ends can supply their own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"
#include "platform/io_pool.h"
#include "platform/stop_signal.h"

namespace velmora {

// What a name holds, links not followed.
enum class EntryKind {
  kMissing,
  kRegular,
  kDirectory,
  kLink,   // a symbolic link, dangling or not
  kOther,  // a pipe, a device, or a name that could not be examined
};

// An output written beside its name and put in its place only when it is
// complete, so that a file of that name stays as it was until then.
// Destroyed without Commit, it is discarded.
class OutputFile : public ByteSink {
 public:
  // The steps of a commit, in order; each false on failure. Between them a
  // failure leaves the name as it was.
  virtual bool Sync() = 0;        // flushes and puts the bytes on the disk
  virtual bool Rename() = 0;      // the new file takes the name
  virtual bool SyncFolder() = 0;  // the new name is on the disk
  // Removes the new file; the name keeps what it held. Harmless after Rename.
  virtual void Discard() = 0;

  // Flush, Sync, Rename and SyncFolder; discards the new file when a step
  // before the rename fails. False on any failure.
  bool Commit();
  // True once the name holds the new file (Rename succeeded).
  bool Published() const { return published_; }
  // The system's error number of the step that failed, 0 if none.
  int Error() const { return error_; }

 protected:
  void SetPublished() { published_ = true; }
  void SetError(int error) {
    if (error_ == 0) error_ = error;
  }

 private:
  bool published_ = false;
  int error_ = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened for reading; `error` is then the
  // system's error number. A pipe opens without waiting for a writer.
  virtual std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) = 0;
  // A new output for `path`, in the same folder; nullptr when it cannot be
  // created (`error` says why). A replaced regular file's permission bits
  // are kept. With a pool, which must outlive the output, the output
  // borrows its buffers from it; a file system that needs none ignores it.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                                   int& error) = 0;
  // The name itself, links not followed.
  virtual EntryKind Examine(const std::string& path) = 0;
  // True when both paths name one existing file, links followed.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // True when both names are one directory entry or hard links of one file,
  // links not followed.
  virtual bool SameEntry(const std::string& a, const std::string& b) = 0;
};

// Passes every call on to another file system: a wrapper that changes some
// calls (faults, stops, locks) overrides only those.
class FileSystemFilter : public FileSystem {
 public:
  explicit FileSystemFilter(FileSystem& inner) : inner_(inner) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    return inner_.OpenRead(path, error);
  }
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override {
    return inner_.CreateOutput(path, pool, error);
  }
  EntryKind Examine(const std::string& path) override { return inner_.Examine(path); }
  bool SameFile(const std::string& a, const std::string& b) override {
    return inner_.SameFile(a, b);
  }
  bool SameEntry(const std::string& a, const std::string& b) override {
    return inner_.SameEntry(a, b);
  }

 protected:
  FileSystem& Inner() { return inner_; }

 private:
  FileSystem& inner_;
};

// The machine's own files. With a stop signal, a read that waits (a pipe)
// gives up once the stop is requested and a signal interrupts it.
class LocalFiles final : public FileSystem {
 public:
  explicit LocalFiles(const StopSignal* stop = nullptr) : stop_(stop) {}

  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override;
  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, IoPool* pool,
                                           int& error) override;
  EntryKind Examine(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool SameEntry(const std::string& a, const std::string& b) override;

 private:
  const StopSignal* stop_;
};

// For writers that need a path of their own (a library that writes by
// name): creates a new empty file beside `path` under the hidden temporary
// name that every output gets, with the permission bits of a regular file
// it will replace. Returns its descriptor, open for writing, with
// `temporary` and the output's `folder` set; -1 on failure with `error` set.
int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& folder,
                          int& error);
// Whether a bare file name is one CreateTemporaryBeside gives: a hidden
// name beside an output whose name ends with `suffix`, or the short form,
// which names no output and counts for every suffix.
bool IsTemporaryName(std::string_view name, std::string_view suffix);
// Puts a folder's entries on the disk; false with `error` set on failure.
bool SyncFolder(const std::string& folder, int& error);

// A process-wide LocalFiles without a stop signal.
FileSystem& LocalFileSystem();

}  // namespace velmora
