// What a converted file must look like, whatever the recording held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "format/profile_file_format.h"
#include "platform/bytes.h"

namespace velmora::fuzz {

inline void RequireProfile(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "converted file: %s\n", what);
  std::abort();
}

// A converted file: the three header blocks when `with_headers`, then whole
// profile records, each with its own checksum and a measurement number
// above the one before and below the count so far.
// Returns the number of profile records. `header_shape`: every record has
// the beams and cells of the header blocks.
inline std::size_t CheckProfileFile(const std::vector<std::uint8_t>& out, bool with_headers,
                                    std::uint32_t measurements, bool header_shape = true) {
  std::size_t at = 0;
  std::size_t header_beams = 0, header_cells = 0;
  if (with_headers && !out.empty()) {
    constexpr std::size_t kHeaders = kHeaderBlockASize + kHeaderBlockBSize + kHeaderBlockCSize;
    RequireProfile(out.size() >= kHeaders, "output shorter than its header blocks");
    const std::uint8_t* a = out.data();
    const std::uint8_t* b = a + kHeaderBlockASize;
    const std::uint8_t* c = b + kHeaderBlockBSize;
    RequireProfile(a[0] == 0x10 && a[1] == 1 && GetU16(a + 2) == kHeaderBlockASize,
                   "header block A");
    RequireProfile(b[0] == 0x11 && b[1] == 1 && GetU16(b + 2) == kHeaderBlockBSize,
                   "header block B");
    RequireProfile(c[0] == 0x12 && c[1] == 1 && GetU16(c + 2) == kHeaderBlockCSize,
                   "header block C");
    RequireProfile(a[24] <= 3, "more than three output beams");
    header_beams = a[24];
    header_cells = GetU16(c + 18);
    at = kHeaders;
  }
  std::size_t records = 0;
  std::uint32_t previous_number = 0;
  while (at < out.size()) {
    const std::uint8_t* r = out.data() + at;
    RequireProfile(out.size() - at >= kProfileHeaderSize + 2, "truncated profile record");
    RequireProfile(r[0] == 0xA5 && r[1] == 0x10 && GetU16(r + 2) == kProfileHeaderSize,
                   "profile record lead");
    const std::size_t beams = r[26];
    const std::size_t cells = GetU16(r + 31);
    if (with_headers && header_shape) {
      RequireProfile(beams == header_beams && cells == header_cells,
                     "profile record shape differs from the headers");
    }
    const std::size_t size = kProfileHeaderSize + 4 * beams * cells + 2;
    RequireProfile(out.size() - at >= size, "truncated profile record arrays");
    RequireProfile(GetU16(r + size - 2) == OutputChecksum(r, size - 2), "profile record checksum");
    const std::uint32_t number = GetU32(r + 14);
    RequireProfile(records == 0 || number > previous_number, "measurement numbers not increasing");
    RequireProfile(number < measurements, "measurement number beyond the count");
    previous_number = number;
    ++records;
    at += size;
  }
  return records;
}

}  // namespace velmora::fuzz
