#include "platform/buffered_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace velmora {
namespace {

std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

TEST(BufferedReader, EnsureSpansChunksAndStopsAtTheEnd) {
  const auto bytes = Counting(100);
  MemorySource source(bytes);
  BufferedReader reader(source, 7);  // a tiny window forces refills
  ASSERT_EQ(reader.Ensure(4), 4u);
  reader.Advance(5);
  ASSERT_EQ(reader.Ensure(30), 30u);  // larger than the window
  EXPECT_EQ(reader.Data()[0], 5);
  EXPECT_EQ(reader.Data()[29], 34);
  reader.Advance(30);
  EXPECT_EQ(reader.Tell(), 35u);
  std::uint8_t rest[100];
  EXPECT_EQ(reader.Read(rest, 100), 65u);
  EXPECT_EQ(rest[64], 99);
  EXPECT_EQ(reader.Ensure(1), 0u);
}

TEST(BufferedReader, SeeksInsideAndOutsideTheWindow) {
  const auto bytes = Counting(200);
  MemorySource source(bytes);
  BufferedReader reader(source, 16);
  std::uint8_t b[4];
  ASSERT_EQ(reader.Read(b, 4), 4u);
  ASSERT_TRUE(reader.Seek(1));  // inside
  ASSERT_EQ(reader.Read(b, 1), 1u);
  EXPECT_EQ(b[0], 1);
  ASSERT_TRUE(reader.Seek(150));  // outside
  ASSERT_EQ(reader.Read(b, 2), 2u);
  EXPECT_EQ(b[1], 151);
  ASSERT_TRUE(reader.Seek(2));  // back before the window
  ASSERT_EQ(reader.Read(b, 1), 1u);
  EXPECT_EQ(b[0], 2);
  ASSERT_TRUE(reader.Seek(500));  // past the end, like a file
  EXPECT_EQ(reader.Read(b, 4), 0u);
}

TEST(BufferedReader, ReadAheadKeepsTheBytesInOrderAcrossSeeks) {
  std::vector<std::uint8_t> bytes(1000000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  MemorySource source(bytes);
  BufferedReader reader(source, BufferedReader::kReadAheadMinimum);
  std::vector<std::uint8_t> out(bytes.size());
  std::size_t at = 0;
  // Uneven requests, a large one among them, straddle the windows.
  for (std::size_t step = 1; at < bytes.size(); step = step * 3 % 70001 + 1) {
    at += reader.Read(out.data() + at, std::min(step, bytes.size() - at));
  }
  EXPECT_EQ(out, bytes);
  ASSERT_EQ(reader.Ensure(300000), 0u);
  ASSERT_TRUE(reader.Seek(123457));
  ASSERT_EQ(reader.Ensure(300000), 300000u);  // more than the room kept in front
  EXPECT_EQ(reader.Data()[0], bytes[123457]);
  EXPECT_EQ(reader.Data()[299999], bytes[123457 + 299999]);
  reader.Advance(300000);
  ASSERT_EQ(reader.Ensure(70000), 70000u);
  EXPECT_EQ(reader.Data()[69999], bytes[423457 + 69999]);
  ASSERT_TRUE(reader.Seek(5));
  EXPECT_EQ(reader.Ensure(1), 1u);
  EXPECT_EQ(reader.Data()[0], bytes[5]);
}

}  // namespace
}  // namespace velmora
