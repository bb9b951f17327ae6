#include "platform/left_temporaries.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Last modified `seconds` ago; a link itself, not its target.
void Age(const fs::path& path, int seconds) {
  const timespec then{::time(nullptr) - seconds, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> Paths(const std::vector<LeftTemporary>& found) {
  std::vector<std::string> paths;
  for (const LeftTemporary& t : found) paths.push_back(t.path);
  return paths;
}

TEST(TemporaryName, OnlyTheNamesTemporaryFilesGet) {
  const struct {
    const char* name;
    bool adp;  // one of an .adp output
    bool nc;   // one of an .nc output
  } cases[] = {
      {".x.adp.abc123.tmp", true, false},
      {".x.adp.A1b2C3.tmp", true, false},
      {".run 1.adp.000000.tmp", true, false},
      {"..hidden.adp.abc123.tmp", true, false},
      {".x.nc.abc123.tmp", false, true},
      // The short form names no output.
      {".velmora-abc123.tmp", true, true},
      {"x.adp.abc123.tmp", false, false},    // not hidden
      {".x.adp.abc12.tmp", false, false},    // a tag too short
      {".x.adp.abc1234.tmp", false, false},  // a tag too long
      {".x.adp.ab-123.tmp", false, false},   // a tag of other characters
      {".x.adp.abc123.tmp~", false, false},
      {".x.adp.abc123.TMP", false, false},
      {".x.adpabc123.tmp", false, false},  // no dot before the tag
      {"..abc123.tmp", false, false},      // no output name
      {".velmora-abc12.tmp", false, false},
      {".velmora-abc1234.tmp", false, false},
      {".x.adp", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTemporaryName(c.name, ".adp"), c.adp);
    EXPECT_EQ(IsTemporaryName(c.name, ".nc"), c.nc);
  }

  // The names the writers really get.
  test::TempDir dir;
  const std::string long_name(250, 'n');
  for (const std::string& output : {std::string("run.adp"), long_name + ".adp"}) {
    std::string temporary, folder;
    int error = 0;
    const int fd = CreateTemporaryBeside((dir.path() / output).string(), temporary, folder, error);
    ASSERT_GE(fd, 0) << error;
    ::close(fd);
    EXPECT_TRUE(IsTemporaryName(fs::path(temporary).filename().string(), ".adp")) << temporary;
  }
}

// Regular files of those names untouched for over a minute; not a fresh
// one (a writer may still be at it), not a link, not a folder, not the
// temporary files of other outputs.
TEST(LeftTemporaries, FoundByNameKindAndAge) {
  test::TempDir dir;
  const fs::path& d = dir.path();
  dir.Write(".a.adp.abc123.tmp", std::vector<std::uint8_t>(1234, 1));
  dir.Write(".velmora-xyz789.tmp", {});
  dir.Write(".fresh.adp.abc123.tmp", {1});
  dir.Write(".late.adp.abc123.tmp", {1});
  dir.Write(".a.nc.abc123.tmp", {1});
  dir.Write("target", {1});
  fs::create_symlink(d / "target", d / ".link.adp.abc123.tmp");
  fs::create_symlink(d / "missing", d / ".dangling.adp.abc123.tmp");
  fs::create_directory(d / ".folder.adp.abc123.tmp");
  for (const char* name :
       {".a.adp.abc123.tmp", ".velmora-xyz789.tmp", ".a.nc.abc123.tmp", ".link.adp.abc123.tmp",
        ".dangling.adp.abc123.tmp", ".folder.adp.abc123.tmp", "target"}) {
    Age(d / name, 120);
  }
  Age(d / ".fresh.adp.abc123.tmp", 30);
  Age(d / ".late.adp.abc123.tmp", 61);

  const std::string folder = d.string();
  const std::vector<LeftTemporary> found = FindLeftTemporaries(folder, ".adp");
  EXPECT_EQ(Paths(found), (std::vector<std::string>{folder + "/.a.adp.abc123.tmp",
                                                    folder + "/.late.adp.abc123.tmp",
                                                    folder + "/.velmora-xyz789.tmp"}));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].size, 1234u);
  EXPECT_EQ(found[2].size, 0u);
  EXPECT_EQ(
      Paths(FindLeftTemporaries(folder, ".nc")),
      (std::vector<std::string>{folder + "/.a.nc.abc123.tmp", folder + "/.velmora-xyz789.tmp"}));
  EXPECT_TRUE(FindLeftTemporaries((d / "missing").string(), ".adp").empty());

  // Removed only while it still is one: a name that became a link since is
  // left alone.
  int error = -1;
  EXPECT_TRUE(RemoveLeftTemporary(found[0], error));
  EXPECT_FALSE(fs::exists(d / ".a.adp.abc123.tmp"));
  EXPECT_FALSE(RemoveLeftTemporary(found[0], error));
  EXPECT_EQ(error, 0);
  fs::remove(d / ".late.adp.abc123.tmp");
  fs::create_symlink(d / "target", d / ".late.adp.abc123.tmp");
  Age(d / ".late.adp.abc123.tmp", 120);
  EXPECT_FALSE(RemoveLeftTemporary(found[1], error));
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(fs::is_symlink(d / ".late.adp.abc123.tmp"));
  EXPECT_TRUE(fs::exists(d / "target"));
}

}  // namespace
}  // namespace velmora
