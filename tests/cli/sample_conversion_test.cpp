// The bundled sample recordings converted by velmora-cli, pinned by a hash
// of every output byte: any change to what a real batch writes shows here,
// whichever layer it comes from.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// tests/cli/ is two folders below the project, which holds samples/.
fs::path SamplesDir() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "samples";
}

struct Sample {
  const char* name;
  std::size_t size;            // of the converted file
  std::uint64_t fnv;           // of the converted file
  const char* serial;          // header block A bytes 13 to 22, from the hardware block
  std::uint32_t first_number;  // of its first profile record, bytes 14 to 17 after the headers
};

std::string Stem(const char* name) {
  return fs::path(name).stem().string();
}

// One batch of all four, as the project's run script converts them: ordered
// by their first profiles, the profile numbers running on from file to file.
TEST(SampleConversion, TheFourSamplesInOneBatch) {
  // The batch walks family 6, 5, 2, then 4 (first profile order).
  const Sample samples[] = {
      {"family2_short.hbx", 4248u, 0x1E7C9ACD04572AE0u, "KTD0001234", 14},
      {"family4_damaged.hbx", 1210u, 0x8ECB07A8B4FDAE69u, "KTE0001234", 26},
      {"family5_long.hbz", 2576u, 0x631DDE70E791395Fu, "KTH0001234", 6},
      {"family6_arrays.hby", 1596u, 0x7A742A1DF6C63F6Bu, "KTB0001234", 0},
  };
  test::TempDir dir;
  std::vector<std::string> args = {"convert", "--json", "--overwrite"};
  for (const Sample& s : samples) {
    const fs::path copy = dir.path() / s.name;
    fs::copy_file(SamplesDir() / s.name, copy);
    args.push_back(copy.string());
  }

  const test::CommandResult result = test::RunProgram(VELMORA_CLI_PATH, args);

  EXPECT_EQ(result.status, 0) << result.err;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const Bytes out = test::ReadFileBytes(dir.path() / (Stem(s.name) + ".adp"));
    EXPECT_EQ(out.size(), s.size);
    ASSERT_GE(out.size(), 384u + 18);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x10, 1, 64, 0}));
    EXPECT_EQ(std::string(out.begin() + 13, out.begin() + 23), s.serial);
    EXPECT_EQ(out[384], 0xA5);
    EXPECT_EQ(out[384 + 14] | out[384 + 15] << 8 | out[384 + 16] << 16, s.first_number);
    EXPECT_EQ(test::Fnv1a64(out), s.fnv) << std::hex << "0x" << test::Fnv1a64(out);
  }
}

}  // namespace
}  // namespace velmora
