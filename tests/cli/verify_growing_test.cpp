// verify --json reads a file twice; a file that grows in between must not
// show on the second reading what the first never counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "cli/verify_command.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;

Bytes Converted(const rec::Recording& r) {
  return test::ConvertedInMemory(r.Assemble());
}

// A file that a writer appends to once it has been read to its end: the
// bytes come at the next read from the start.
class GrowingSource final : public ByteSource {
 public:
  GrowingSource(Bytes bytes, Bytes appended)
      : bytes_(std::move(bytes)), appended_(std::move(appended)) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    const std::size_t got = std::min(n, bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), got, dst);
    pos_ += got;
    if (got == 0) read_to_end_ = true;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    if (read_to_end_ && !appended_.empty()) {
      bytes_.insert(bytes_.end(), appended_.begin(), appended_.end());
      appended_.clear();
    }
    if (offset > bytes_.size()) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::optional<std::uint64_t> Size() const override { return bytes_.size(); }

 private:
  Bytes bytes_;
  Bytes appended_;
  std::size_t pos_ = 0;
  bool read_to_end_ = false;
};

TEST(VerifyCommand, SecondReadingEndsWhereTheFirstDid) {
  const Bytes file = Converted(rec::MakeRecording(2, 1, 2, 0x21, 4));
  // Records numbered from 0 again: a gap right after the first reading's end.
  const Bytes more(file.begin() + 384, file.end());
  GrowingSource source(file, more);
  std::ostringstream out;
  EXPECT_TRUE(cli::VerifySource(source, "run.adp", true, out));
  const std::string json = out.str();
  EXPECT_NE(json.find("\"gaps\":[],\"profiles\":4,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"end_offset\":" + std::to_string(file.size()) + ","), std::string::npos)
      << json;
}

}  // namespace
}  // namespace velmora
