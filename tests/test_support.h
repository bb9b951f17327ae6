// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/ole_date.h"
#include "platform/recording_prompt.h"
#include "platform/stop_signal.h"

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

// FNV-1a, 64 bits (offset basis 0xCBF29CE484222325, prime 0x100000001B3):
// a whole output pinned by one literal.
inline std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3u;
  }
  return hash;
}

// An OLE Automation date that must be valid.
inline double OleDateAt(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0) {
  double date = 0.0;
  EXPECT_TRUE(MakeOleDate(year, month, day, hour, minute, second, date));
  return date;
}

// The bytes of a reader up to `size`, read in uneven steps (each the one
// before times `factor` modulo `modulus`, plus one), so that requests
// straddle its blocks; fewer only when it ends early.
template <typename Reader>
std::vector<std::uint8_t> ReadUnevenly(Reader& reader, std::size_t size, std::size_t factor,
                                       std::size_t modulus) {
  std::vector<std::uint8_t> out(size);
  std::size_t at = 0;
  for (std::size_t step = 1; at < size; step = step * factor % modulus + 1) {
    const std::size_t got = reader.Read(out.data() + at, std::min(step, size - at));
    if (got == 0) break;
    at += got;
  }
  out.resize(at);
  return out;
}

// A whole file's bytes, or its text; empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
// The names in a folder: what a batch leaves behind, temporary files included.
std::set<std::string> FileNames(const std::filesystem::path& folder);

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

// Where a child's standard streams go: files opened by name (standard
// output truncated unless `keep_out`), or a descriptor for standard output.
struct ChildStreams {
  std::string in = "/dev/null";
  std::string out = "/dev/null";
  bool keep_out = false;  // a device such as /dev/full stays as it is
  int out_fd = -1;        // used instead of `out` when set
  std::string err = "/dev/null";
};

// A program started in the background (no shell interpretation of its
// arguments). `in_child` runs in the child just before the program, to set
// limits or signal dispositions. Killed and reaped if never waited for.
class ChildProgram {
 public:
  ChildProgram(const std::string& program, const std::vector<std::string>& args,
               const ChildStreams& streams, const std::function<void()>& in_child = {});
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  void Signal(int number) const;
  // The wait status, as waitpid gives it.
  int Wait();

 private:
  int pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

// The exit status of a wait status; -1 when a signal ended the program.
int ExitStatus(int wait_status);

// Runs a program with arguments (no shell interpretation of them).
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdin_text = "");

// A recording converted alone in memory, as "run.hbx" into "run.adp".
std::vector<std::uint8_t> ConvertedInMemory(const std::vector<std::uint8_t>& recording);

// A family 2 recording of `profiles` sound profiles (3 beams, 20 cells, id
// 0x21) at one time, their contents from `seed`; with `damaged` the first
// fails its checksum.
std::vector<std::uint8_t> PlainRecording(int profiles, std::uint32_t seed = 1,
                                         bool damaged = false);

// Requests a stop once it has handed out `after` bytes of `inner`.
class StopAfterBytes final : public ByteSourceFilter {
 public:
  StopAfterBytes(std::unique_ptr<ByteSource> inner, std::size_t after, StopSignal& stop)
      : ByteSourceFilter(std::move(inner)), after_(after), stop_(stop) {}
  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    const std::size_t got = Inner().Read(dst, n);
    given_ += got;
    if (given_ >= after_) stop_.Request();
    return got;
  }

 private:
  std::size_t after_;
  std::size_t given_ = 0;
  StopSignal& stop_;
};

}  // namespace velmora::test
