/*
 * Runs the recording generator as a separate program and judges the file it leaves. One test
 * passes the file to the command line scanner and looks for the expected counts in its report; the
 * other checks only the file size. Each test works in its own scratch directory.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace velmora {
namespace {

TEST(Mkrec, WritesTheRequestedDamage) {
  test::TempDir dir;
  const std::string path = (dir.path() / "made.hbx").string();
  ASSERT_EQ(test::RunProgram(VELMORA_MKREC_PATH,
                             {"-o", path, "--family", "6", "--beams", "2", "--cells", "5", "--id",
                              "0x2A", "--profiles", "6", "--bad-checksum-every", "3",
                              "--record31-every", "2", "--no-hardware"})
                .status,
            0);
  const test::CommandResult scan = test::RunProgram(VELMORA_CLI_PATH, {"scan", path});
  ASSERT_EQ(scan.status, 0);
  // Breaking every third of six profiles spoils the 3rd and 6th, leaving 4 good ones, and a 0x31
  // record follows the 2nd, 4th and 6th. The last good profile is the 5th, four minutes after the
  // start.
  for (const char* line :
       {"  hardware: offset 0, framing wrong, not stored\n", "  id 0x2A: 4\n", "  id 0x31: 3\n",
        "Checksum failures:\n  id 0x2A: 2\n", "Last profile: 2026-01-01 00:04:00\n"}) {
    EXPECT_NE(scan.out.find(line), std::string::npos) << line << "\nin:\n" << scan.out;
  }
}

TEST(Mkrec, GrowsToTheRequestedSizeWithGarbage) {
  test::TempDir dir;
  const std::string path = (dir.path() / "big.hbx").string();
  ASSERT_EQ(test::RunProgram(VELMORA_MKREC_PATH,
                             {"-o", path, "--size", "200000", "--garbage-percent", "30"})
                .status,
            0);
  const auto size = std::filesystem::file_size(path);
  EXPECT_GE(size, 200000u);
  // Size is checked only before each profile, so the file may overshoot by one profile and the
  // garbage after it.
  EXPECT_LT(size, 202000u);
}

}  // namespace
}  // namespace velmora
