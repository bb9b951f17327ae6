#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace velmora {

bool OutputFile::Commit() {
  if (!Flush() || !Sync() || !Rename()) {
    Discard();
    return false;
  }
  return SyncFolder();
}

namespace {

// The folder part of a path ("." for a bare name) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

constexpr std::size_t kTagLength = 6;
constexpr std::string_view kShortPrefix = ".velmora-";
constexpr std::string_view kTemporaryEnd = ".tmp";

// Six letters or digits, so that temporary names of concurrent writers
// differ.
std::string RandomTag() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string tag(kTagLength, 'x');
  for (char& c : tag) c = kLetters[generator() % (sizeof kLetters - 1)];
  return tag;
}

class LocalOutput final : public OutputFile {
 public:
  LocalOutput(std::string path, std::string folder, std::string temporary, int fd, IoPool* pool)
      : path_(std::move(path)),
        folder_(std::move(folder)),
        temporary_(std::move(temporary)),
        sink_(fd, pool) {}
  ~LocalOutput() override {
    if (!Published()) Discard();
  }

  std::size_t Write(const std::uint8_t* src, std::size_t n) override {
    const std::size_t taken = sink_.Write(src, n);
    if (taken < n) SetError(sink_.Error());
    return taken;
  }
  bool Flush() override { return Check(sink_.Flush()); }
  bool Close() override { return Check(sink_.Close()); }
  // Once synced, the file is closed and stays synced: a second call (the
  // commit after an early sync) has nothing left to do.
  bool Sync() override {
    if (!synced_) synced_ = Check(sink_.Sync()) && Check(sink_.Close());
    return synced_;
  }
  bool Rename() override {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      SetError(errno);
      return false;
    }
    SetPublished();
    return true;
  }
  bool SyncFolder() override {
    int error = 0;
    if (velmora::SyncFolder(folder_, error)) return true;
    SetError(error);
    return false;
  }
  void Discard() override {
    if (Published() || discarded_) return;
    sink_.Close();
    ::unlink(temporary_.c_str());
    discarded_ = true;
  }

 private:
  bool Check(bool ok) {
    if (!ok) SetError(sink_.Error());
    return ok;
  }

  std::string path_;
  std::string folder_;
  std::string temporary_;
  FileSink sink_;
  bool synced_ = false;
  bool discarded_ = false;
};

bool StatOf(const std::string& path, bool follow_links, struct stat& info) {
  return (follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0;
}

bool SameInode(const std::string& a, const std::string& b, bool follow_links) {
  struct stat first {};
  struct stat second {};
  return StatOf(a, follow_links, first) && StatOf(b, follow_links, second) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::unique_ptr<ByteSource> LocalFiles::OpenRead(const std::string& path, int& error) {
  return FileSource::Open(path, error, stop_);
}

int CreateTemporaryBeside(const std::string& path, std::string& temporary, std::string& folder,
                          int& error) {
  struct stat existing {};
  const bool exists = StatOf(path, false, existing);
  if (exists && S_ISDIR(existing.st_mode)) {
    error = EISDIR;
    return -1;
  }
  std::string name, parent;
  SplitPath(path, parent, name);
  if (name.empty()) {
    error = EISDIR;
    return -1;
  }
  folder = parent;
  std::string prefix = parent;
  if (prefix != "/") prefix += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    // A hidden name beside the output; a short one when the long one would
    // not fit the folder's name limit.
    // (Appended piece by piece: GCC 12 at -O3 warns falsely on the sums.)
    temporary = prefix;
    if (attempt % 2 == 1) {
      temporary += kShortPrefix;
    } else {
      temporary += '.';
      temporary += name;
      temporary += '.';
    }
    temporary += RandomTag();
    temporary += kTemporaryEnd;
    // 0666 less the umask, as any new file; a replaced file's bits below.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST || errno == ENAMETOOLONG) continue;
      error = errno;
      return -1;
    }
    if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
    return fd;
  }
  error = EEXIST;
  return -1;
}

bool IsTemporaryName(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(kTemporaryEnd)) return false;
  name.remove_suffix(kTemporaryEnd.size());
  if (name.size() < kTagLength) return false;
  // Six letters or digits, of either case.
  for (const char c : name.substr(name.size() - kTagLength)) {
    if (!(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  name.remove_suffix(kTagLength);
  if (name == kShortPrefix) return true;
  // "." + the output's name + ".", the name neither empty nor a path.
  if (name.size() < 3 || name.front() != '.' || name.back() != '.') return false;
  const std::string_view output = name.substr(1, name.size() - 2);
  return output.find('/') == std::string_view::npos && output.ends_with(suffix);
}

bool SyncFolder(const std::string& folder, int& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  if (!synced) error = errno;
  ::close(fd);
  return synced;
}

std::unique_ptr<OutputFile> LocalFiles::CreateOutput(const std::string& path, IoPool* pool,
                                                     int& error) {
  std::string temporary, folder;
  const int fd = CreateTemporaryBeside(path, temporary, folder, error);
  if (fd < 0) return nullptr;
  return std::make_unique<LocalOutput>(path, folder, std::move(temporary), fd, pool);
}

EntryKind LocalFiles::Examine(const std::string& path) {
  struct stat info {};
  if (!StatOf(path, false, info)) {
    // A name that cannot be examined for another reason counts as present,
    // so that nothing is written there unasked.
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::kMissing : EntryKind::kOther;
  }
  if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  if (S_ISLNK(info.st_mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

bool LocalFiles::SameFile(const std::string& a, const std::string& b) {
  return SameInode(a, b, true);
}

bool LocalFiles::SameEntry(const std::string& a, const std::string& b) {
  return SameInode(a, b, false);
}

FileSystem& LocalFileSystem() {
  static LocalFiles files;
  return files;
}

}  // namespace velmora
