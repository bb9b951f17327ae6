// How far a command's inputs were read: each path once, to the furthest
// byte any of its readings reached.
#include "cli/read_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::cli {
namespace {

const std::vector<std::uint8_t> kData(100, 7);

// The first `n` bytes of kData, which outlives the sources.
std::unique_ptr<ByteSource> Bytes(std::size_t n) {
  return std::make_unique<MemorySource>(kData.data(), n);
}

void Read(ByteSource& source, std::size_t n) {
  std::vector<std::uint8_t> buffer(n);
  source.Read(buffer.data(), n);
}

TEST(ReadProgress, EachPathCountsToTheFurthestByteReached) {
  ReadProgress progress;
  // A look at the start, then the whole reading, then a second pass.
  std::unique_ptr<ByteSource> look = progress.Count("a.hbx", Bytes(100));
  Read(*look, 10);
  std::unique_ptr<ByteSource> whole = progress.Count("a.hbx", Bytes(100));
  Read(*whole, 60);
  EXPECT_EQ(progress.BytesDone(), 60u);
  ASSERT_TRUE(whole->Seek(0));
  Read(*whole, 30);
  EXPECT_EQ(progress.BytesDone(), 60u);
  // A seek forward counts from where it lands.
  ASSERT_TRUE(whole->Seek(90));
  Read(*whole, 50);  // the end: 10 bytes
  EXPECT_EQ(progress.BytesDone(), 100u);

  std::unique_ptr<ByteSource> other = progress.Count("b.adp", Bytes(40));
  Read(*other, 40);
  EXPECT_EQ(progress.BytesDone(), 140u);
  // What was reached stays counted once the source is gone.
  other.reset();
  EXPECT_EQ(progress.BytesDone(), 140u);
}

}  // namespace
}  // namespace velmora::cli
