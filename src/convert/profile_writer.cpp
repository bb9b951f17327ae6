#include "convert/profile_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "format/recording_format.h"
#include "platform/bytes.h"
#include "platform/numeric.h"

namespace velmora {
namespace {

// 8 MiB of input between two progress reports.
constexpr std::uint64_t kProgressStep = std::uint64_t{8} << 20;

// Beam-by-beam input arrays to cell-by-cell output arrays, for B beams and
// the first `cells` cells of each beam (the input beams are `cs` cells apart).
// The beam count is a template argument so that the inner loop unrolls.
template <std::size_t B, bool Divide, bool TwoArrays>
void Transpose(const std::uint8_t* v_in, const std::uint8_t* a_in, const std::uint8_t* b_in,
               std::size_t cs, std::size_t cells, std::uint8_t* v_out, std::uint8_t* a_out,
               std::uint8_t* b_out) {
  for (std::size_t c = 0; c < cells; ++c) {
    for (std::size_t b = 0; b < B; ++b) {
      // With B = 3 and cs = 20, cell 2 of beam 1 is read from element 22 and written to element 7.
      // The stride is cs even when fewer cells are copied.
      const std::size_t in = cs * b + c;
      const std::size_t out = c * B + b;
      if constexpr (Divide) {
        // Integer division drops the fraction toward zero, so 27 gives 2 and -27 gives -2.
        const auto value = static_cast<std::int16_t>(GetI16(v_in + 2 * in) / 10);
        PutU16(v_out + 2 * out, static_cast<std::uint16_t>(value));
      } else {
        std::memcpy(v_out + 2 * out, v_in + 2 * in, 2);
      }
      a_out[out] = a_in[in];
      if constexpr (TwoArrays) b_out[out] = b_in[in];
    }
  }
}

// The velocities of three beams, four cells at a time: one 8-byte load per
// beam and three 8-byte stores of the interleaved values, in place of
// twelve loads and stores of two bytes. `cells` is a multiple of four.
void TransposeThreeVelocities(const std::uint8_t* v_in, std::size_t cs, std::size_t cells,
                              std::uint8_t* v_out) {
  constexpr std::uint64_t kLane = 0xFFFF;
  for (std::size_t c = 0; c < cells; c += 4) {
    std::uint64_t x, y, z;  // beams 0, 1 and 2, cells c to c + 3
    std::memcpy(&x, v_in + 2 * c, 8);
    std::memcpy(&y, v_in + 2 * (cs + c), 8);
    std::memcpy(&z, v_in + 2 * (2 * cs + c), 8);
    const std::uint64_t out[3] = {
        (x & kLane) | (y & kLane) << 16 | (z & kLane) << 32 | (x >> 16 & kLane) << 48,
        (y >> 16 & kLane) | (z >> 16 & kLane) << 16 | (x >> 32 & kLane) << 32 |
            (y >> 32 & kLane) << 48,
        (z >> 32 & kLane) | (x >> 48) << 16 | (y >> 48) << 32 | (z >> 48) << 48};
    std::memcpy(v_out + 6 * c, out, sizeof out);
  }
}

template <std::size_t B>
void TransposeBeams(const std::uint8_t* v_in, const std::uint8_t* a_in, const std::uint8_t* b_in,
                    std::size_t cs, std::size_t cells, bool divide, std::uint8_t* v_out,
                    std::uint8_t* a_out, std::uint8_t* b_out) {
  if (b_in == nullptr) {
    if constexpr (B == 3 && std::endian::native == std::endian::little) {
      // The bytes are little-endian, as the words the lanes are read in.
      const std::size_t fast = cells - cells % 4;
      TransposeThreeVelocities(v_in, cs, fast, v_out);
      for (std::size_t c = 0; c < fast; ++c) {
        for (std::size_t b = 0; b < B; ++b) a_out[c * B + b] = a_in[cs * b + c];
      }
      Transpose<B, false, false>(v_in + 2 * fast, a_in + fast, b_in, cs, cells - fast,
                                 v_out + 2 * B * fast, a_out + B * fast, b_out);
      return;
    }
    Transpose<B, false, false>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  } else if (divide) {
    Transpose<B, true, true>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  } else {
    Transpose<B, false, true>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  }
}

}  // namespace

// The header blocks and the output are held by reference and must outlive the writer.
ProfileWriter::ProfileWriter(BatchCounters counters, ByteSink& output, const ConfigBlocks& raw,
                             const HeaderBlockA& a, const HeaderBlockB& b, const HeaderBlockC& c,
                             BatchObserver* observer, std::function<bool()> stop_requested)
    : counters_(counters),
      output_(output),
      header_a_(a),
      header_b_(b),
      header_c_(c),
      observer_(observer),
      stop_requested_(std::move(stop_requested)),
      beams_(HeaderBeams(a)),
      raw_beams_(raw.SetupBeamCount()),
      setup_cells_(raw.SetupCellCount()),
      cells_(HeaderCellCount(c)),
      divide_by_ten_(raw.SetupDividesVelocities()),
      record_(ProfileRecordTemplate(raw, a, c)) {}

bool ProfileWriter::OnRecord(const RecordView& in) {
  ReportProgress(in.offset);
  if (stop_requested_()) {
    stopped_ = true;
    return false;
  }
  if (!IsProfileId(in.id)) return true;  // 0x30, 0x31, 0x36 are checked and dropped

  if (written_ == 0 && counters_.headers) {
    if (!Write(header_a_.data(), header_a_.size()) || !Write(header_b_.data(), header_b_.size()) ||
        !Write(header_c_.data(), header_c_.size())) {
      return false;
    }
  }
  FillRecord(in);
  counters_.measurement_count += 1;
  ++written_;
  const std::size_t body = record_.size() - 2;
  PutU16(record_.data() + body, OutputChecksum(record_.data(), body));
  return Write(record_.data(), record_.size());
}

void ProfileWriter::OnChecksumFailure(std::uint64_t offset, std::uint8_t id) {
  ReportProgress(offset);
  if (observer_ != nullptr) observer_->ChecksumFailure(offset, written_);
  counters_.checksum_error_count = AddWrap32(counters_.checksum_error_count, 1);
  // A damaged profile still takes its number, leaving a gap in the output.
  if (IsProfileId(id)) counters_.measurement_count += 1;
}

bool ProfileWriter::Write(const std::uint8_t* bytes, std::size_t n) {
  // A short write counts as a failure just like one that writes nothing.
  if (output_.Write(bytes, n) == n) return true;
  write_failed_ = true;
  return false;
}

void ProfileWriter::ReportProgress(std::uint64_t offset) {
  // The first call always reports, as the threshold starts at zero. Later thresholds count from
  // the offset last reported: a report at 9 MiB puts the next at 17 MiB.
  if (observer_ != nullptr && offset >= next_progress_) {
    observer_->Progress(offset);
    next_progress_ = offset + kProgressStep;
  }
}

void ProfileWriter::FillRecord(const RecordView& in) {
  std::uint8_t* r = record_.data();
  std::uint8_t stamp[6];
  in.CopyOut(profile_in::kTime, 6, stamp);
  PutU32(r + profile_out::kNumber, counters_.measurement_count);
  PutDateTime(r + profile_out::kDateTime, DateTimeFields(ReadBcdDateTime(stamp)));
  in.CopyOut(profile_in::kWords18To22, 6, r + profile_out::kWords18To22);
  in.CopyOut(profile_in::kWord28, 2, r + profile_out::kWord28);
  // This one id has only the 16-bit low word; the others add a high byte above it. High byte 1 and
  // low word 4464 make 70000, stored as 7000 after the scaling below.
  const std::uint32_t value = in.id == kProfileShortAlt
                                  ? std::uint32_t{in.WordAt(profile_in::kValueLow)}
                                  : std::uint32_t{in.ByteAt(profile_in::kValueHigh)} * 65536u +
                                        in.WordAt(profile_in::kValueLow);
  PutU32(r + profile_out::kScaledValue,
         static_cast<std::uint32_t>(ToInt32(static_cast<double>(value) * 0.1)));
  // The zero runs at kZeros53 and kZeros60 come from the template and are
  // never written.
  in.CopyOut(profile_in::kWord16, 2, r + profile_out::kWord16);
  FillArrays(in);
}

void ProfileWriter::FillArrays(const RecordView& in) {
  const std::size_t b_count = beams_;
  const std::size_t c_count = cells_;
  const std::size_t bc = b_count * c_count;
  std::uint8_t* velocity = record_.data() + profile_out::kArrays;
  // The output holds two bytes per velocity, then two arrays of one byte per value. The input's
  // second array comes first here, and its first array last.
  std::uint8_t* array_b = velocity + 2 * bc;
  std::uint8_t* array_a = velocity + 3 * bc;

  const std::uint64_t v = ProfileArraysOffset(in.id);
  const std::uint64_t cs = setup_cells_;
  const std::uint64_t braw = raw_beams_;
  // Input offsets use the setup's counts, not the header's. With 3 beams of 20 cells, the byte
  // arrays start 120 and 180 bytes after the velocities, however many cells are copied.
  const std::uint64_t a_start = v + 2 * braw * cs;
  const std::uint64_t b_start = v + 3 * braw * cs;
  const bool two_arrays = in.id == kProfileTwoArrays;
  const bool divide = two_arrays && divide_by_ten_;
  const std::size_t filled = std::min<std::size_t>(c_count, setup_cells_);

  // Cells the input does not supply are zero in the template and nothing
  // writes them. The second array of the ids without one is cleared: the
  // record before may have filled it.
  if (!two_arrays) std::memset(array_b, 0, bc);
  // Returning here also keeps `b_count - 1` below from wrapping around.
  if (b_count == 0 || filled == 0) return;

  const std::uint64_t last_beam = b_count - 1;
  // The furthest byte any of the arrays needs, counting only the cells copied from the last beam.
  // If it lies within the record, the copy can use plain pointers with no check per byte.
  const std::uint64_t extent =
      std::max({v + 2 * cs * last_beam + 2 * filled, a_start + cs * last_beam + filled,
                two_arrays ? b_start + cs * last_beam + filled : 0});
  if (extent <= in.length) {
    const std::uint8_t* v_in = in.bytes + v;
    const std::uint8_t* a_in = in.bytes + a_start;
    const std::uint8_t* b_in = two_arrays ? in.bytes + b_start : nullptr;
    switch (b_count) {
      case 1:
        TransposeBeams<1>(v_in, a_in, b_in, cs, filled, divide, velocity, array_a, array_b);
        break;
      case 2:
        TransposeBeams<2>(v_in, a_in, b_in, cs, filled, divide, velocity, array_a, array_b);
        break;
      default:
        TransposeBeams<3>(v_in, a_in, b_in, cs, filled, divide, velocity, array_a, array_b);
        break;
    }
    return;
  }

  // A record shorter than its arrays (its length arithmetic wrapped):
  // every byte beyond it reads as zero.
  const std::int16_t divisor = divide ? 10 : 1;
  auto byte_at = [&in](std::uint64_t offset) -> std::uint8_t {
    return offset < in.length ? in.bytes[offset] : 0;
  };
  for (std::size_t b = 0; b < b_count; ++b) {
    for (std::size_t c = 0; c < filled; ++c) {
      const std::size_t i = c * b_count + b;
      const std::uint64_t at = v + 2 * cs * b + 2 * c;
      // Low byte first, then taken as signed before dividing: bytes F6 FF are -10 and become -1
      // with divisor 10.
      const auto raw = static_cast<std::int16_t>(byte_at(at) | (byte_at(at + 1) << 8));
      PutU16(velocity + 2 * i,
             static_cast<std::uint16_t>(static_cast<std::int16_t>(raw / divisor)));
      array_a[i] = byte_at(a_start + cs * b + c);
      array_b[i] = two_arrays ? byte_at(b_start + cs * b + c) : 0;
    }
  }
}

}  // namespace velmora
