#include "format/window_sum.h"

#include "format/profile_file_format.h"
#include "format/recording_format.h"

namespace velmora {

std::uint16_t WindowSum::Far(Window& w, std::uint64_t at, const std::uint8_t* data,
                             std::size_t behind) {
  // Moving costs two reads per step; past half the span a fresh sum is
  // cheaper, and bytes no longer in the window force one.
  if (w.known && at >= w.start && at - w.start <= behind && 2 * (at - w.start) < span_) {
    w.sum = Moved(w.sum, static_cast<std::size_t>(at - w.start), data);
  } else {
    // The checksums' own sums, less their starting values.
    w.sum = unit_ == Unit::kWord
                ? static_cast<std::uint16_t>(InputChecksum(data, span_ / 2) - 0xB58C)
                : static_cast<std::uint16_t>(OutputChecksum(data, span_) - 0xA596);
    w.known = true;
  }
  w.start = at;
  return static_cast<std::uint16_t>(w.sum);
}

}  // namespace velmora
