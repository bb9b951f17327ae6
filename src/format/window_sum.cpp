#include "format/window_sum.h"

#include "format/profile_file_format.h"
#include "format/recording_format.h"
#include "platform/bytes.h"

namespace velmora {

std::uint16_t WindowSum::At(std::uint64_t at, const std::uint8_t* data, std::size_t behind) {
  const bool words = unit_ == Unit::kWord;
  Window& w = windows_[words ? (at & 1) : 0];
  const std::uint64_t moved = at - w.start;
  // Moving costs two reads per step; past half the span a fresh sum is
  // cheaper, and bytes no longer in the window force one.
  if (w.known && at >= w.start && moved <= behind && 2 * moved < span_) {
    const auto n = static_cast<std::size_t>(moved);
    const std::uint8_t* leaving = data - n;
    const std::uint8_t* entering = leaving + span_;
    std::uint32_t sum = w.sum;
    if (words) {
      for (std::size_t i = 0; i < n; i += 2)
        sum += std::uint32_t{GetU16(entering + i)} - GetU16(leaving + i);
    } else {
      for (std::size_t i = 0; i < n; ++i) sum += std::uint32_t{entering[i]} - leaving[i];
    }
    w.sum = sum;
  } else {
    // The checksums' own sums, less their starting values.
    w.sum = words ? static_cast<std::uint16_t>(InputChecksum(data, span_ / 2) - 0xB58C)
                  : static_cast<std::uint16_t>(OutputChecksum(data, span_) - 0xA596);
  }
  w.known = true;
  w.start = at;
  return static_cast<std::uint16_t>(w.sum);
}

}  // namespace velmora
