/*
 * Reduces the output paths to their distinct folders, searches each folder once and either names
 * or removes what it finds there.
 */
#include "cli/left_temporaries_report.h"

#include <cstring>
#include <set>

#include "platform/left_temporaries.h"

namespace velmora::cli {
namespace {

std::string FolderOf(const std::string& path) {
  // "a/b.nc" gives "a", a bare name gives ".", and "/x" keeps "/" where substr(0, 0) would give an
  // empty path.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string MegabytesText(std::uint64_t bytes) {
  // Rounding by the remainder cannot wrap near the top of the range: 1499999 gives 1 and 1500000
  // gives 2.
  std::uint64_t megabytes = bytes / 1000000 + (bytes % 1000000 >= 500000 ? 1 : 0);
  if (megabytes == 0 && bytes > 0) megabytes = 1;
  return std::to_string(megabytes) + " MB";
}

void ReportLeftTemporaries(const std::vector<std::string>& outputs, std::string_view suffix,
                           bool clean, std::ostream& err) {
  std::set<std::string> folders;
  for (const std::string& output : outputs) {
    const std::string folder = FolderOf(output);
    if (!folders.insert(folder).second) continue;
    for (const LeftTemporary& left : FindLeftTemporaries(folder, suffix)) {
      const std::string size = MegabytesText(left.size);
      if (!clean) {
        err << "left by an interrupted run: " << left.path << " (" << size
            << "); remove them or run with --clean-temporary\n";
        continue;
      }
      int error = 0;
      // A false result with `error` still 0 prints nothing, so a line about a failure always has a
      // reason.
      if (RemoveLeftTemporary(left, error)) {
        err << "removed, left by an interrupted run: " << left.path << " (" << size << ")\n";
      } else if (error != 0) {
        err << "cannot remove " << left.path
            << ", left by an interrupted run: " << std::strerror(error) << "\n";
      }
    }
  }
  err << std::flush;
}

}  // namespace velmora::cli
