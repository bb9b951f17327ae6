// The sum of a stretch of fixed length whose start moves forward, kept from
// the bytes that leave and enter it: testing a checksum at every byte of a
// long damaged stretch then costs a few additions per byte, not the
// stretch's length each time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

class WindowSum {
 public:
  // Bytes (the converted file's checksum) or little-endian 16-bit words at
  // even distances from the start (the recording's).
  enum class Unit { kByte, kWord };

  // `span`: the bytes summed; even for words.
  WindowSum(std::size_t span, Unit unit) : span_(span), unit_(unit) {}

  // The sum, modulo 65536, of the `span` bytes at `data`, which lie at file
  // offset `at`; the `behind` bytes before `data` must be readable too.
  // Starts before an earlier one's are taken afresh.
  std::uint16_t At(std::uint64_t at, const std::uint8_t* data, std::size_t behind) {
    Window& w = windows_[unit_ == Unit::kWord ? (at & 1) : 0];
    // The usual step in damage: a few bytes on from the last start.
    if (w.known && at >= w.start && at - w.start <= kShortMove && at - w.start <= behind &&
        2 * kShortMove < span_) {
      Move(w, at, data);
      return static_cast<std::uint16_t>(w.sum);
    }
    return Far(w, at, data, behind);
  }

 private:
  static constexpr std::uint64_t kShortMove = 16;
  // The stretch last summed; for words one for each parity of its start,
  // since a step of one byte pairs the bytes differently.
  struct Window {
    bool known = false;
    std::uint64_t start = 0;
    std::uint32_t sum = 0;  // wraps as the checksums do, modulo 65536
  };

  // Moves `w` to `at`, `data` in memory with the bytes it passes.
  void Move(Window& w, std::uint64_t at, const std::uint8_t* data) const {
    const auto n = static_cast<std::size_t>(at - w.start);
    const std::uint8_t* leaving = data - n;
    const std::uint8_t* entering = leaving + span_;
    std::uint32_t sum = w.sum;
    if (unit_ == Unit::kWord) {
      for (std::size_t i = 0; i < n; i += 2) {
        sum += std::uint32_t{entering[i]} + (std::uint32_t{entering[i + 1]} << 8) - leaving[i] -
               (std::uint32_t{leaving[i + 1]} << 8);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) sum += std::uint32_t{entering[i]} - leaving[i];
    }
    w.sum = sum;
    w.start = at;
  }
  std::uint16_t Far(Window& w, std::uint64_t at, const std::uint8_t* data, std::size_t behind);

  std::size_t span_;
  Unit unit_;
  Window windows_[2];
};

}  // namespace velmora
