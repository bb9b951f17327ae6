#include "platform/io_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/aligned_bytes.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/spare_processors.h"
#include "test_support.h"

namespace velmora {
namespace {

// Another seed gives other bytes at the same offsets, so leftovers from an earlier pattern in a
// shared buffer would fail the comparison.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * seed + i / 253);
  return bytes;
}

TEST(AlignedBytes, ResizingKeepsTheBytesItPromises) {
  AlignedBytes bytes;
  bytes.ResizeForOverwrite(100);
  std::memset(bytes.data(), 0xAB, 100);
  // Shrinking changes the size and keeps the memory, so the pointer taken next must still hold
  // after growing back to 100.
  bytes.ResizeForOverwrite(50);
  const std::uint8_t* held = bytes.data();
  bytes.ResizeForOverwrite(100);  // within what is held: no new memory
  EXPECT_EQ(bytes.data(), held);
  EXPECT_EQ(bytes.capacity(), 100u);
  bytes.ResizeForOverwrite(9000, 80);  // grown: the first 80 bytes move along
  EXPECT_EQ(bytes.size(), 9000u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.data()) % AlignedBytes::kAlignment, 0u);
  for (std::size_t i = 0; i < 80; ++i) ASSERT_EQ(bytes.data()[i], 0xAB) << i;
  // Resize still clears what it adds, within what is held or not.
  std::memset(bytes.data(), 0xCD, 9000);
  bytes.Resize(10);
  // Bytes 10 to 4999 still hold 0xCD from the memset, so growing within the capacity has to clear
  // them.
  bytes.Resize(5000);
  EXPECT_EQ(bytes.data()[9], 0xCD);
  for (std::size_t i = 10; i < 5000; ++i) ASSERT_EQ(bytes.data()[i], 0) << i;
  bytes.Resize(20000);
  EXPECT_EQ(bytes.data()[9], 0xCD);
  for (std::size_t i = 10; i < 20000; ++i) ASSERT_EQ(bytes.data()[i], 0) << i;
  AlignedBytes moved(std::move(bytes));
  EXPECT_EQ(moved.size(), 20000u);
  EXPECT_EQ(bytes.size(), 0u);
  EXPECT_EQ(bytes.capacity(), 0u);
}

TEST(IoPool, LendsTheBestFittingBufferAndKeepsOnlyAFew) {
  IoPool pool;
  std::vector<const std::uint8_t*> lent;
  // 4096, 65536, 16384 and 8192 are kept; the fifth, 32768, finds the pool full and is dropped.
  for (const std::size_t size : {4096u, 65536u, 16384u, 8192u, 32768u}) {
    AlignedBytes buffer;
    buffer.ResizeForOverwrite(size);
    pool.GiveBack(std::move(buffer));
  }
  pool.GiveBack(AlignedBytes{});  // nothing to keep
  // Kept: the first four given back.
  struct Case {
    std::size_t wanted;
    std::size_t capacity;  // of the buffer lent
  };
  // A request gets the smallest buffer that fits, so 10000 takes 16384 and 100 takes 4096. Nothing
  // fits 70000: it comes out at exactly its own size and uses up the 65536 buffer, which the last
  // row would otherwise receive. The first request for 1 then takes 8192, and the second finds the
  // pool empty. A capacity of 0 in a row stands for a new buffer of the wanted size.
  const Case cases[] = {{10000, 16384}, {100, 4096}, {70000, 70000}, {1, 8192}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    AlignedBytes buffer = pool.TakeBuffer(c.wanted);
    EXPECT_EQ(buffer.size(), c.wanted);
    EXPECT_EQ(buffer.capacity(), c.capacity == 0 ? c.wanted : c.capacity);
  }
  std::unique_ptr<BackgroundWorker> worker = pool.TakeWorker();
  // Kept only to compare addresses, since the pool owns the worker after the next line.
  const BackgroundWorker* first = worker.get();
  pool.GiveBack(std::move(worker));
  EXPECT_EQ(pool.TakeWorker().get(), first);
}

// How the readers and outputs of a pool may use threads of their own.
enum class Threads { kAlways, kNever, kChanging };

// A policy for `threads`; kChanging turns with each Turn.
class TestPolicy {
 public:
  explicit TestPolicy(Threads threads) : threads_(threads) {
    spare_.Enter();                                  // 3 of 3: spare
    if (threads == Threads::kNever) spare_.Enter();  // 6 of 3: none
  }
  const SpareProcessors* Policy() const { return threads_ == Threads::kAlways ? nullptr : &spare_; }
  void Turn() {
    if (threads_ != Threads::kChanging) return;
    if (++turns_ % 2 == 1) {
      spare_.Enter();
    } else {
      spare_.Leave();
    }
  }

 private:
  Threads threads_;
  SpareProcessors spare_{3};
  std::atomic<unsigned> turns_{0};
};

// Logs the thread of every read, so that the read-ahead thread shows, and
// turns the policy at each.
class ThreadLoggingSource final : public ByteSource {
 public:
  ThreadLoggingSource(const std::vector<std::uint8_t>& bytes, bool sized, TestPolicy& policy)
      : inner_(bytes), size_(bytes.size()), sized_(sized), policy_(policy) {}
  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      threads.insert(std::this_thread::get_id());
    }
    policy_.Turn();
    return inner_.Read(dst, n);
  }
  bool Seek(std::uint64_t offset) override { return inner_.Seek(offset); }
  std::optional<std::uint64_t> Size() const override {
    return sized_ ? std::optional<std::uint64_t>(size_) : std::nullopt;
  }

  std::set<std::thread::id> threads;

 private:
  MemorySource inner_;
  std::uint64_t size_;
  bool sized_;
  TestPolicy& policy_;
  std::mutex mutex_;
};

// With threads of their own, one read-ahead thread serves them all;
// without, every read is the caller's; either way, and when the policy
// changes from block to block, each reads its own bytes in order.
TEST(IoPool, ReadersOfOnePoolReadTheirOwnBytesOnOneReadAheadThreadOrNone) {
  // One pool for all, so that each reader gets the buffers the one before
  // filled with other bytes.
  struct Case {
    std::size_t size;
    std::size_t chunk;
    bool sized;
  };
  const Case cases[] = {
      {1000000, BufferedReader::kReadAheadMinimum, true},
      {5000, BufferedReader::kReadAheadMinimum, true},  // a window of its own size
      {300000, BufferedReader::kReadAheadMinimum, false},
      {70000, 4096, false},  // refilled on the calling thread
      {0, BufferedReader::kReadAheadMinimum, true},
      {2000000, 2 * BufferedReader::kReadAheadMinimum, true},
  };
  for (const Threads threads : {Threads::kAlways, Threads::kNever, Threads::kChanging}) {
    SCOPED_TRACE(static_cast<int>(threads));
    TestPolicy policy(threads);
    IoPool pool;
    pool.SetThreadPolicy(policy.Policy());
    std::set<std::thread::id> read_ahead;
    unsigned seed = 3;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.size);
      const auto bytes = Pattern(c.size, seed += 2);
      ThreadLoggingSource source(bytes, c.sized, policy);
      {
        BufferedReader reader(source, c.chunk, &pool);
        EXPECT_EQ(test::ReadUnevenly(reader, bytes.size(), 5, 90001), bytes);
        EXPECT_EQ(reader.Ensure(1), 0u);
        ASSERT_TRUE(reader.Seek(c.size / 3));
        if (c.size > 0) {
          ASSERT_EQ(reader.Ensure(1), 1u);
          EXPECT_EQ(reader.Data()[0], bytes[c.size / 3]);
        }
      }
      source.threads.erase(std::this_thread::get_id());
      read_ahead.insert(source.threads.begin(), source.threads.end());
    }
    if (threads != Threads::kChanging) {
      EXPECT_EQ(read_ahead.size(), threads == Threads::kAlways ? 1u : 0u);
    }
  }
}

// With threads of their own or without, or a policy that changes between
// writes, each output writes its own bytes in order.
TEST(IoPool, OutputsOfOnePoolWriteTheirOwnBytesAndGiveTheThreadBack) {
  for (const Threads threads : {Threads::kAlways, Threads::kNever, Threads::kChanging}) {
    SCOPED_TRACE(static_cast<int>(threads));
    TestPolicy policy(threads);
    IoPool pool;
    pool.SetThreadPolicy(policy.Policy());
    // Small buffers and writes, so that the policy changes between many
    // buffers filled.
    const bool small = threads == Threads::kChanging;
    if (small) pool.SetBlockLimit(std::size_t{64} << 10);
    const std::size_t longest = small ? 30011 : 300007;
    std::unique_ptr<BackgroundWorker> worker = pool.TakeWorker();
    const BackgroundWorker* lent = worker.get();
    pool.GiveBack(std::move(worker));
    unsigned seed = 5;
    // Large enough for the write behind, small, and empty.
    for (const std::size_t size : {std::size_t{9} << 20, std::size_t{70000}, std::size_t{0}}) {
      SCOPED_TRACE(size);
      char name[] = "/tmp/velmora-io-pool-XXXXXX";
      const int fd = ::mkstemp(name);
      ASSERT_GE(fd, 0);
      const auto bytes = Pattern(size, seed += 2);
      {
        FileSink sink(::dup(fd), &pool);
        for (std::size_t at = 0, step = 1; at < size; at += step, step = step * 7 % longest + 1) {
          step = std::min(step, size - at);
          ASSERT_EQ(sink.Write(bytes.data() + at, step), step);
          policy.Turn();
        }
        EXPECT_TRUE(sink.Sync());
        EXPECT_TRUE(sink.Close());
      }
      std::vector<std::uint8_t> back(size + 1);
      EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<::ssize_t>(size));
      back.resize(size);
      EXPECT_EQ(back, bytes);
      ::close(fd);
      ::unlink(name);
    }
    EXPECT_EQ(pool.TakeWorker().get(), lent);
  }
}

}  // namespace
}  // namespace velmora
