/*
 * Lists the abandoned temporary files in a folder and deletes them one at a time. The search
 * filters directory entries by name, then by an lstat check of type and age, and returns paths
 * with sizes. Removal takes one such result and repeats the type and age check before unlinking,
 * so a listing may be stale by the time it is used.
 */
#include "platform/left_temporaries.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/file_system.h"

namespace velmora {
namespace {

std::string PathIn(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// A regular file, not a link, untouched for longer than `age`.
bool IsLeft(const std::string& path, std::chrono::seconds age, struct stat& info) {
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const std::time_t now = std::time(nullptr);
  // Strictly older: with an age of 60 and the clock at 1000, a file modified at 939 counts and one
  // at 940 does not.
  return info.st_mtime < now - static_cast<std::time_t>(age.count());
}

}  // namespace

std::vector<LeftTemporary> FindLeftTemporaries(const std::string& folder, std::string_view suffix,
                                               std::chrono::seconds age) {
  std::vector<LeftTemporary> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, suffix)) continue;
    const std::string path = PathIn(folder, name);
    struct stat info {};
    if (IsLeft(path, age, info)) found.push_back({path, static_cast<std::uint64_t>(info.st_size)});
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end(),
            [](const LeftTemporary& a, const LeftTemporary& b) { return a.path < b.path; });
  return found;
}

bool RemoveLeftTemporary(const LeftTemporary& temporary, int& error, std::chrono::seconds age) {
  error = 0;
  // Looked at again: the name may have changed hands since it was found.
  struct stat info {};
  if (!IsLeft(temporary.path, age, info)) return false;
  if (::unlink(temporary.path.c_str()) != 0) {
    // Gone between the check and the unlink: not removed here, but no error either.
    error = errno == ENOENT ? 0 : errno;
    return false;
  }
  return true;
}

}  // namespace velmora
