// The sum of a stretch of fixed length whose start moves forward, kept from
// the bytes that leave and enter it: testing a checksum at every byte of a
// long damaged stretch then costs a few additions per byte, not the
// stretch's length each time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora {

class WindowSum {
 public:
  // Bytes (the converted file's checksum) or little-endian 16-bit words at
  // even distances from the start (the recording's).
  enum class Unit { kByte, kWord };

  // `span`: the bytes summed; even for words.
  WindowSum(std::size_t span, Unit unit)
      : span_(span),
        unit_(unit),
        parity_mask_(unit == Unit::kWord ? 1 : 0),
        short_limit_(2 * kShortMove < span ? kShortMove : 0) {}

  // The sum, modulo 65536, of the `span` bytes at `data`, which lie at file
  // offset `at`; the `behind` bytes before `data` must be readable too.
  // Starts before an earlier one's are taken afresh.
  std::uint16_t At(std::uint64_t at, const std::uint8_t* data, std::size_t behind) {
    Window& w = windows_[at & parity_mask_];
    if (w.known && MovesInPlace(w.start, at, behind)) {
      w.sum = Moved(w.sum, static_cast<std::size_t>(at - w.start), data);
      w.start = at;
      return static_cast<std::uint16_t>(w.sum);
    }
    return Far(w, at, data, behind);
  }

  // For a caller that moves one window many times in a row and holds its
  // start and sum itself meanwhile, so that they stay out of memory: At, in
  // three steps. Whether At(`to`) would move the window that stands at
  // `from` (an earlier start) in place.
  bool MovesInPlace(std::uint64_t from, std::uint64_t to, std::size_t behind) const {
    // The usual step in damage: a few bytes on, keeping the pairing of the
    // bytes into words. A start before `from` wraps to a large distance.
    const std::uint64_t n = to - from;
    return ((from ^ to) & parity_mask_) == 0 && n <= short_limit_ && n <= behind;
  }
  // The sum `n` bytes on from `sum`, with `data` the bytes at the new start
  // and the `n` bytes before it readable. Only the low 16 bits count.
  std::uint32_t Moved(std::uint32_t sum, std::size_t n, const std::uint8_t* data) const {
    const std::uint8_t* leaving = data - n;
    const std::uint8_t* entering = leaving + span_;
    if (unit_ == Unit::kWord) {
      // Two words a load: the low 16 bits of x + (x >> 16) are their sum.
      std::size_t i = 0;
      for (; std::endian::native == std::endian::little && i + 4 <= n; i += 4) {
        std::uint32_t in;
        std::uint32_t out;
        std::memcpy(&in, entering + i, 4);
        std::memcpy(&out, leaving + i, 4);
        sum += in + (in >> 16) - out - (out >> 16);
      }
      for (; i < n; i += 2) {
        sum += std::uint32_t{entering[i]} + (std::uint32_t{entering[i + 1]} << 8) - leaving[i] -
               (std::uint32_t{leaving[i + 1]} << 8);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) sum += std::uint32_t{entering[i]} - leaving[i];
    }
    return sum;
  }
  // Leaves the window of `at`'s parity at `at` with `sum`, for the next At.
  void Keep(std::uint64_t at, std::uint32_t sum) { windows_[at & parity_mask_] = {true, at, sum}; }

  // Moved for words and one even step of at most kLongestStep bytes, made
  // ready once for a run of such moves (damage that repeats a frame every
  // few bytes): a few loads and shifts, no loop. Only for moves that
  // MovesInPlace allows.
  static constexpr std::size_t kLongestStep = 8;
  class WordStep {
   public:
    WordStep(const WindowSum& sum, std::size_t n)
        : span_(sum.span_),
          n_(n),
          drop_(static_cast<unsigned>(64 - 8 * n)),
          keep_(~std::uint64_t{0} >> drop_) {}
    std::uint32_t operator()(std::uint32_t sum, const std::uint8_t* data) const {
      if constexpr (std::endian::native == std::endian::little) {
        // The span is longer than a load: both loads stay inside the bytes
        // Moved reads.
        std::uint64_t out;
        std::uint64_t in;
        std::memcpy(&out, data - n_, 8);
        std::memcpy(&in, data + span_ - 8, 8);
        // The change is worked out apart from `sum`, so that only one
        // addition waits for the last move.
        return sum + static_cast<std::uint32_t>(LaneSum(in >> drop_) - LaneSum(out & keep_));
      } else {
        const std::uint8_t* leaving = data - n_;
        const std::uint8_t* entering = leaving + span_;
        for (std::size_t i = 0; i < n_; i += 2) {
          sum += std::uint32_t{entering[i]} + (std::uint32_t{entering[i + 1]} << 8) - leaving[i] -
                 (std::uint32_t{leaving[i + 1]} << 8);
        }
        return sum;
      }
    }

   private:
    // The low 16 bits are the sum of the four 16-bit words of `x`.
    static std::uint64_t LaneSum(std::uint64_t x) {
      return (x + (x >> 32)) + ((x >> 16) + (x >> 48));
    }
    std::size_t span_;
    std::size_t n_;
    unsigned drop_;  // the bits of a load beyond the step
    std::uint64_t keep_;
  };

 private:
  static constexpr std::uint64_t kShortMove = 16;
  // The stretch last summed; for words one for each parity of its start,
  // since a step of one byte pairs the bytes differently.
  struct Window {
    bool known = false;
    std::uint64_t start = 0;
    // Only the low 16 bits count: the checksums wrap modulo 65536, and the
    // bits above are left as the additions leave them.
    std::uint32_t sum = 0;
  };

  std::uint16_t Far(Window& w, std::uint64_t at, const std::uint8_t* data, std::size_t behind);

  std::size_t span_;
  Unit unit_;
  std::uint64_t parity_mask_;  // picks the window: 1 for words, 0 for bytes
  std::uint64_t short_limit_;  // the longest move At makes in place
  Window windows_[2];
};

}  // namespace velmora
