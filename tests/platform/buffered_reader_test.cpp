/*
 * Drives a reader that keeps a window of a byte source in memory, and checks that the bytes come
 * out in order whatever the window, the request sizes and the seeks. Ensure brings up to the
 * wanted number of bytes to the position and returns how many there are, Data points at them and
 * Advance steps over them, while Read copies and steps in one call. A logging source also shows
 * how large the blocks asked for are and which thread asks. Each test declares bytes, source and
 * reader in that order, so the reader is destroyed before what it reads from.
 */
#include "platform/buffered_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "test_support.h"

namespace velmora {
namespace {

// Each byte is its own offset modulo 256, so up to 256 bytes a test can tell the position from the
// value alone.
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
  // The position is 5, so the 30 bytes are 5 to 34, gathered over several fills of the window of
  // 7.
  ASSERT_EQ(reader.Ensure(30), 30u);  // larger than the window
  EXPECT_EQ(reader.Data()[0], 5);
  EXPECT_EQ(reader.Data()[29], 34);
  reader.Advance(30);
  EXPECT_EQ(reader.Tell(), 35u);
  std::uint8_t rest[100];
  // 100 - 35 = 65 bytes are left: a short count marks the end, it is not an error.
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
  // The seek itself succeeds; only the read after it shows that nothing is there.
  ASSERT_TRUE(reader.Seek(500));  // past the end, like a file
  EXPECT_EQ(reader.Read(b, 4), 0u);
}

TEST(BufferedReader, ReadAheadKeepsTheBytesInOrderAcrossSeeks) {
  std::vector<std::uint8_t> bytes(1000000);
  // With i * 7 alone the bytes would repeat every 256. The quotient grows by one or two over that
  // distance, so a block that lands 256 bytes off does not compare equal.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  MemorySource source(bytes);
  BufferedReader reader(source, BufferedReader::kReadAheadMinimum);
  // Uneven requests, a large one among them, straddle the windows.
  EXPECT_EQ(test::ReadUnevenly(reader, bytes.size(), 3, 70001), bytes);
  // Everything has been read, so even a large request finds nothing until the seek back.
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

// Memory that reports a size of its own choosing and logs every read the
// reader asks of it: how much, and on which thread.
class LoggedSource final : public ByteSource {
 public:
  // One call of Read: the count asked for, not the count returned, so the block size shows even at
  // the end of the data.
  struct Request {
    std::size_t n;
    std::thread::id thread;
  };

  LoggedSource(const std::vector<std::uint8_t>& bytes, std::optional<std::uint64_t> size)
      : bytes_(bytes), size_(size) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    requests.push_back({n, std::this_thread::get_id()});
    // The inner min keeps the subtraction from wrapping after a seek past the end: at 500 of 100
    // bytes it is 100 - 100 = 0.
    const std::size_t got = std::min(n, bytes_.size() - std::min(bytes_.size(), pos_));
    if (got > 0) std::memcpy(dst, bytes_.data() + pos_, got);
    pos_ += got;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  // May differ from the number of bytes really held, which is how the tests below give the reader
  // a wrong size or none.
  std::optional<std::uint64_t> Size() const override { return size_; }

  // Filled on whichever thread reads and without a lock, so reads must not overlap one another or
  // a test's look at the list.
  std::vector<Request> requests;

 private:
  // Refers to the caller's vector, which must outlive the source.
  const std::vector<std::uint8_t>& bytes_;
  std::optional<std::uint64_t> size_;
  std::size_t pos_ = 0;
};

// Reads until a read returns nothing, so it needs no size and also shows bytes beyond a wrong one.
// Steps above 4096 are cut to the buffer.
std::vector<std::uint8_t> ReadAll(BufferedReader& reader, std::size_t step) {
  std::vector<std::uint8_t> out;
  std::uint8_t b[4096];
  for (std::size_t got; (got = reader.Read(b, std::min(step, sizeof b))) > 0;) {
    out.insert(out.end(), b, b + got);
  }
  return out;
}

TEST(BufferedReader, BytesBehindThePositionAreTheFilesOwn) {
  // Blocks read ahead land behind room holding an earlier block's bytes;
  // neither Behind() nor a seek back may count those as the file's.
  std::vector<std::uint8_t> data(std::size_t{1} << 20);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // 4096 is refilled on the calling thread, the other chunk is read ahead; both must keep the same
  // promise.
  for (const std::size_t chunk : {std::size_t{4096}, BufferedReader::kReadAheadMinimum}) {
    SCOPED_TRACE(chunk);
    MemorySource source(data);
    BufferedReader reader(source, chunk);
    for (const std::size_t step : {std::size_t{1000}, std::size_t{70001}, std::size_t{31}}) {
      // Each step size walks about a third of the data, starting where the one before stopped.
      const std::uint64_t until = reader.Tell() + data.size() / 3;
      // The 100 extra bytes are there to be compared below, and Advance(step) then stays within
      // what was ensured.
      while (reader.Tell() < until && reader.Ensure(step + 100) == step + 100) {
        const std::size_t at = static_cast<std::size_t>(reader.Tell());
        const std::size_t behind = reader.Behind();
        ASSERT_LE(behind, at);
        ASSERT_TRUE(std::equal(reader.Data() - behind, reader.Data() + 100,
                               data.begin() + static_cast<std::ptrdiff_t>(at - behind)));
        // Lands halfway into the bytes said to be behind: at 5000 with 3000 behind, this is 3500.
        // As behind is at most at, the subtraction cannot wrap.
        ASSERT_TRUE(reader.Seek(at - behind / 2));
        ASSERT_EQ(reader.Ensure(1), 1u);
        ASSERT_EQ(reader.Data()[0], data[at - behind / 2]);
        // Undoes the detour, so that the walk goes on from where it was.
        ASSERT_TRUE(reader.Seek(at));
        reader.Advance(step);
      }
    }
  }
}

TEST(BufferedReader, ASmallSizedSourceIsReadInOneWindowOnTheCallingThread) {
  const auto bytes = Counting(10000);
  LoggedSource source(bytes, bytes.size());
  BufferedReader reader(source);
  EXPECT_EQ(ReadAll(reader, 333), bytes);
  ASSERT_TRUE(reader.Seek(9999));
  EXPECT_EQ(reader.Ensure(5), 1u);
  // Without a logged request the loop below would pass having checked nothing.
  ASSERT_FALSE(source.requests.empty());
  for (const auto& r : source.requests) {
    EXPECT_LE(r.n, 12288u);  // the size rounded up to pages, not a 4 MiB block
    EXPECT_EQ(r.thread, std::this_thread::get_id());
  }
}

TEST(BufferedReader, ASourceLongerThanItsSizeIsReadWholeInLargeBlocksAgain) {
  std::vector<std::uint8_t> bytes(300000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
  // Sizes that are all too small: none at all, part of a page, and exactly two pages.
  for (const std::uint64_t claimed : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{8192}}) {
    SCOPED_TRACE(claimed);
    LoggedSource source(bytes, claimed);
    BufferedReader reader(source, BufferedReader::kReadAheadMinimum);
    EXPECT_EQ(ReadAll(reader, 1000), bytes);
    // Once the size proved wrong, whole blocks are read ahead again.
    const auto read_ahead = [](const LoggedSource::Request& r) {
      // The lambda runs on the test's thread, so get_id() here names that one, and a differing id
      // means a read made in the background.
      return r.n == BufferedReader::kReadAheadMinimum && r.thread != std::this_thread::get_id();
    };
    // One such block is enough, since requests made while the size was still believed may be
    // smaller.
    EXPECT_TRUE(std::any_of(source.requests.begin(), source.requests.end(), read_ahead));
  }
}

TEST(BufferedReader, ASourceShorterThanItsSizeEndsWhereItsBytesEnd) {
  const auto bytes = Counting(500);
  LoggedSource source(bytes, 200000);
  BufferedReader reader(source, BufferedReader::kReadAheadMinimum);
  EXPECT_EQ(ReadAll(reader, 77), bytes);
  EXPECT_EQ(reader.Ensure(1), 0u);
}

TEST(BufferedReader, AScopedChunkSetsTheBlocksOfReadersMadeWithoutOne) {
  const auto bytes = Counting(3000);
  {
    ScopedReaderChunk scoped(1024);
    EXPECT_EQ(BufferedReader::DefaultChunk(), 1024u);
    // No size is given, so the window cannot be fitted to the 3000 bytes and the first request
    // shows the chunk itself.
    LoggedSource source(bytes, std::nullopt);
    BufferedReader reader(source);
    EXPECT_EQ(ReadAll(reader, 100), bytes);
    EXPECT_EQ(source.requests.front().n, 1024u);
  }
  // The end of the block above has put the usual chunk back, so later tests are not affected.
  EXPECT_EQ(BufferedReader::DefaultChunk(), BufferedReader::kDefaultChunk);
}

}  // namespace
}  // namespace velmora
