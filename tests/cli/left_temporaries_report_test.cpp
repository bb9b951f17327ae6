// What an interrupted run left: named on standard error by the next
// command that writes into that folder, removed only when asked, and
// nothing else of the command's output changes.
#include "cli/left_temporaries_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Sets both times of the path itself back by `seconds`. AT_SYMLINK_NOFOLLOW makes this hold for a
// link too: the link ages and its target keeps its times. A failed assertion ends only this
// helper, not the test that called it.
void Age(const fs::path& path, int seconds) {
  const timespec then{::time(nullptr) - seconds, 0};
  const timespec times[2] = {then, then};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file of `size` bytes (a sparse one) left two minutes ago.
fs::path Left(const fs::path& path, std::uintmax_t size) {
  // The unnamed stream creates an empty file and closes it at the semicolon, since resize_file
  // needs a file that exists. Ageing comes last because a change of size renews the modification
  // time.
  std::ofstream{path};
  fs::resize_file(path, size);
  Age(path, 120);
  return path;
}

// Listed and Removed give whole lines, newline included, so the tests can join them and compare
// the complete standard error.
std::string Listed(const fs::path& path, const char* size) {
  return "left by an interrupted run: " + path.string() + " (" + size +
         "); remove them or run with --clean-temporary\n";
}
std::string Removed(const fs::path& path, const char* size) {
  return "removed, left by an interrupted run: " + path.string() + " (" + size + ")\n";
}

// Sizes round to the nearest million bytes, halves upward: 1499999 gives 1, 2499999 gives 2 and
// 150500000 gives 151. A single byte reads 1 MB, so a file that holds something is not shown as
// empty.
TEST(LeftTemporariesReport, SizesInWholeMegabytes) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 MB"},       {1, "1 MB"},           {1499999, "1 MB"},    {1500000, "2 MB"},
               {2499999, "2 MB"}, {150400000, "150 MB"}, {150500000, "151 MB"}};
  for (const auto& c : cases) EXPECT_EQ(cli::MegabytesText(c.bytes), c.text) << c.bytes;
}

TEST(LeftTemporariesReport, ConvertNamesThemUntilAskedToRemove) {
  test::TempDir dir;
  const fs::path& d = dir.path();
  fs::create_directory(d / "sub");
  const std::string a = dir.Write("a.hbx", rec::MakeRecording(2, 3, 20, 0x21, 3).Assemble());
  const std::string b = dir.Write("sub/b.hbx", rec::MakeRecording(2, 3, 20, 0x21, 4).Assemble());
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--json"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(options.empty() ? "text" : "json");
    std::vector<std::string> args = {"convert", "--overwrite", "--keep-order"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {a, b});
    // What a folder without them gives, the outputs there already.
    test::RunProgram(VELMORA_CLI_PATH, args);
    // The first run creates the outputs and this one is the baseline: it finds them in place, as
    // the later runs do, so its status and text can be compared with theirs.
    const test::CommandResult clean = test::RunProgram(VELMORA_CLI_PATH, args);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_EQ(clean.err, "");

    // Left by a killed run, in both output folders; and what is not left:
    // a temporary file being written, a link, another output's.
    const fs::path big = Left(d / ".a.adp.A1b2C3.tmp", 150400000);
    const fs::path small = Left(d / "sub" / ".b.adp.abc123.tmp", 1000);
    dir.Write(".b.adp.xyz789.tmp", {1});
    fs::create_symlink(a, d / ".link.adp.abc123.tmp");
    // Aged like the real leftovers, so that its youth cannot be what spares the link.
    Age(d / ".link.adp.abc123.tmp", 120);
    Left(d / ".out.nc.abc123.tmp", 10);
    const std::set<std::string> names = test::FileNames(d);

    const test::CommandResult listed = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(listed.status, clean.status);
    EXPECT_EQ(listed.out, clean.out);
    EXPECT_EQ(listed.err, Listed(big, "150 MB") + Listed(small, "1 MB"));
    EXPECT_EQ(test::FileNames(d), names);
    EXPECT_TRUE(fs::exists(small));

    args.insert(args.begin() + 1, "--clean-temporary");
    const test::CommandResult removed = test::RunProgram(VELMORA_CLI_PATH, args);
    EXPECT_EQ(removed.status, clean.status);
    EXPECT_EQ(removed.out, clean.out);
    EXPECT_EQ(removed.err, Removed(big, "150 MB") + Removed(small, "1 MB"));
    // The names are those of the folder itself and not of `sub`, so the small file is checked by
    // its path instead.
    std::set<std::string> rest = names;
    rest.erase(big.filename().string());
    EXPECT_EQ(test::FileNames(d), rest);
    EXPECT_FALSE(fs::exists(small));
    EXPECT_TRUE(fs::is_symlink(d / ".link.adp.abc123.tmp"));

    // The next round expects an empty standard error from its baseline run, so what the program
    // spared has to go here. The two leftovers are gone already.
    for (const char* name : {".b.adp.xyz789.tmp", ".link.adp.abc123.tmp", ".out.nc.abc123.tmp"}) {
      fs::remove(d / name);
    }
  }
}

TEST(LeftTemporariesReport, ExportNamesThoseBesideItsOutput) {
  test::TempDir dir;
  const fs::path& d = dir.path();
  const std::string a = dir.Write("a.hbx", rec::MakeRecording(2, 3, 20, 0x21, 5).Assemble());
  const std::string out = (d / "out.nc").string();
  // The output is out.nc, yet this leftover of run.nc is listed: the base name need not match. The
  // .adp one below is passed over.
  const fs::path left = Left(d / ".run.nc.k2m9q0.tmp", 2600000);
  Left(d / ".a.adp.abc123.tmp", 1);

  const test::CommandResult listed =
      test::RunProgram(VELMORA_CLI_PATH, {"export", "--netcdf", out, a});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, out + "\nProfiles:  5\n");
  EXPECT_EQ(listed.err, Listed(left, "3 MB"));
  EXPECT_TRUE(fs::exists(left));

  const test::CommandResult removed =
      test::RunProgram(VELMORA_CLI_PATH, {"export", "--clean-temporary", "--netcdf", out, a});
  EXPECT_EQ(removed.status, 0);
  EXPECT_EQ(removed.out, out + "\nProfiles:  5\n");
  EXPECT_EQ(removed.err, Removed(left, "3 MB"));
  // The whole folder is compared, so a temporary file of the export's own that stayed behind would
  // fail here as well.
  EXPECT_EQ(test::FileNames(d), (std::set<std::string>{".a.adp.abc123.tmp", "a.hbx", "out.nc"}));
}

}  // namespace
}  // namespace velmora
