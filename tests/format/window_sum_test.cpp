/*
 * Checks WindowSum, a running 16-bit sum over a fixed span of bytes or words, against a plain sum
 * taken afresh for each window. The first test drives one object per span and unit through
 * pseudo-random moves of the start, so a wrong sum carried over from an earlier call shows up at a
 * later comparison. The second moves the sum by hand with WordStep and then gives it back through
 * Keep.
 */
#include "format/window_sum.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bytes.h"
#include "recording_builder.h"

namespace velmora {
namespace {

// The reference result: it wraps modulo 65536 and keeps nothing between calls. In word units the
// span must be even, or the last read would pass the end of the window.
std::uint16_t Direct(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t span,
                     WindowSum::Unit unit) {
  std::uint16_t sum = 0;
  if (unit == WindowSum::Unit::kWord) {
    for (std::size_t i = 0; i < span; i += 2)
      sum = static_cast<std::uint16_t>(sum + GetU16(&d[at + i]));
  } else {
    for (std::size_t i = 0; i < span; ++i) sum = static_cast<std::uint16_t>(sum + d[at + i]);
  }
  return sum;
}

TEST(WindowSum, AgreesWithSummingAfreshAtEveryStart) {
  // Starts a few bytes on, far on, back, and with the bytes before them
  // gone, for spans on either side of the longest move made in place.
  const std::vector<std::uint8_t> d = rec::Garbage(20000, 7);
  for (const auto unit : {WindowSum::Unit::kByte, WindowSum::Unit::kWord}) {
    for (const std::size_t span : {std::size_t{2}, std::size_t{32}, std::size_t{34},
                                   std::size_t{66}, std::size_t{1000}, std::size_t{4096}}) {
      SCOPED_TRACE(testing::Message()
                   << "words " << (unit == WindowSum::Unit::kWord) << " span " << span);
      WindowSum sum(span, unit);
      std::uint32_t state = static_cast<std::uint32_t>(span);
      std::size_t at = 0;
      for (int i = 0; i < 3000; ++i) {
        const std::uint32_t pick = rec::NextRandom(state) % 16;
        // Fourteen entries for picks 0 to 13; pick 14 steps back and pick 15 stays put.
        const std::size_t moves[] = {0, 1, 2, 3, 4, 6, 8, 15, 16, 17, 40, span / 2, span, 3 * span};
        if (pick < 14) {
          at += moves[pick];
        } else if (pick == 14) {
          // Stops at 0, so the unsigned start cannot wrap.
          at -= at < 10 ? at : 10;
        }
        if (at + span > d.size()) at = rec::NextRandom(state) % 64;
        // Now and then only the bytes from the start on are there.
        const std::size_t behind = pick == 15 ? 0 : at;
        ASSERT_EQ(sum.At(at, &d[at], behind), Direct(d, at, span, unit)) << "at " << at;
      }
    }
  }
}

TEST(WindowSum, WordStepsAgreeWithSummingAfresh) {
  const std::vector<std::uint8_t> d = rec::Garbage(6000, 11);
  for (const std::size_t span : {std::size_t{34}, std::size_t{66}, std::size_t{1000}}) {
    for (std::size_t n = 2; n <= WindowSum::kLongestStep; n += 2) {
      SCOPED_TRACE(testing::Message() << "span " << span << " step " << n);
      WindowSum sum(span, WindowSum::Unit::kWord);
      const WindowSum::WordStep step(sum, n);
      std::size_t at = 5;
      std::uint32_t s = sum.At(at, &d[at], at);
      // The bound leaves room for one step more than the loop takes, so the window at at + n read
      // after the loop still ends inside d.
      for (; at + 2 * n + span <= d.size(); at += n) {
        ASSERT_TRUE(sum.MovesInPlace(at, at + n, at + n));
        s = step(s, &d[at + n]);
        ASSERT_EQ(static_cast<std::uint16_t>(s), Direct(d, at + n, span, WindowSum::Unit::kWord));
      }
      // The window left where the steps ended goes on from there.
      sum.Keep(at, s);
      ASSERT_EQ(sum.At(at + n, &d[at + n], at + n),
                Direct(d, at + n, span, WindowSum::Unit::kWord));
    }
  }
}

}  // namespace
}  // namespace velmora
