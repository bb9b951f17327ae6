/*
 * Sends bytes through a BytePipe and checks their order, the end, a passed-on error and an early
 * departure of the reader. A call waits while the ring is too full or too empty for it, and
 * closing one side is what frees the other from that wait.
 */
#include "platform/byte_pipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace velmora {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(BytePipe, CarriesEveryByteThroughASmallRing) {
  const std::vector<std::uint8_t> sent = Pattern(10007);
  // The 13-byte writes and 17-byte reads are both larger than the ring of 5, so neither side can
  // finish a full piece unless the other runs.
  BytePipe pipe(5);
  std::thread writer([&] {
    for (std::size_t at = 0; at < sent.size(); at += 13) {
      const std::size_t n = std::min<std::size_t>(13, sent.size() - at);
      EXPECT_EQ(pipe.Write(sent.data() + at, n), n);
    }
    // Ends the reader's loop: 10007 is 588 x 17 + 11, so the last read would otherwise wait for 6
    // more bytes.
    pipe.CloseWriter();
  });
  std::vector<std::uint8_t> received;
  std::uint8_t buffer[17];
  for (;;) {
    const std::size_t got = pipe.Read(buffer, sizeof buffer);
    received.insert(received.end(), buffer, buffer + got);
    if (got < sizeof buffer) break;  // fewer only at the end
  }
  writer.join();
  EXPECT_EQ(received, sent);
  EXPECT_EQ(pipe.Error(), 0);
}

TEST(BytePipe, AWriterErrorShowsOnceTheBytesBeforeItAreRead) {
  BytePipe pipe(16);
  const std::uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(pipe.Write(bytes, 3), 3u);
  pipe.CloseWriter(5);
  // Three bytes are still unread, so error 5 stays hidden for now.
  EXPECT_EQ(pipe.Error(), 0);
  std::uint8_t got[8];
  EXPECT_EQ(pipe.Read(got, sizeof got), 3u);
  EXPECT_EQ(pipe.Error(), 5);
}

TEST(BytePipe, AReaderThatLeavesReleasesAWaitingWriter) {
  BytePipe pipe(4);
  const std::vector<std::uint8_t> sent = Pattern(100);
  std::size_t taken = 0;
  std::thread writer([&] { taken = pipe.Write(sent.data(), sent.size()); });
  std::uint8_t got[2];
  EXPECT_EQ(pipe.Read(got, 2), 2u);
  pipe.CloseReader();
  // The join must come before taken is read, since the other thread writes it.
  writer.join();
  EXPECT_LT(taken, sent.size());
}

}  // namespace
}  // namespace velmora
