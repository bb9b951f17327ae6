// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// Doubles compared by their bits: sign of zero and the last bit count.
inline std::uint64_t Bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
#define EXPECT_SAME_DOUBLE(actual, expected)                                \
  EXPECT_EQ(::velmora::test::Bits(actual), ::velmora::test::Bits(expected)) \
      << "actual " << (actual) << " expected " << (expected)

// A fresh directory below the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell interpretation of them).
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdin_text = "");

}  // namespace velmora::test
