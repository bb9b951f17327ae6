// Turns the accepted records of one recording's walk into profile records
// of the converted file, writing the header blocks before the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "convert/converter.h"
#include "format/config_blocks.h"
#include "format/profile_file_format.h"
#include "format/record_walk.h"
#include "platform/byte_stream.h"

namespace velmora {

// The counters the writer updates as a recording's records run, and
// whether it writes the header blocks before the first profile.
struct BatchCounters {
  std::uint32_t& measurement_count;
  std::int32_t& checksum_error_count;
  bool headers;
};

// The output layout follows the model's cell count C (header block C), the
// input the setup's counts (Braw, Cs); cells beyond either count are zero,
// so values never spill into neighbouring arrays.
class ProfileWriter final : public RecordHandler {
 public:
  ProfileWriter(BatchCounters counters, ByteSink& output, const ConfigBlocks& raw,
                const HeaderBlockA& a, const HeaderBlockB& b, const HeaderBlockC& c,
                BatchObserver* observer, std::function<bool()> stop_requested);

  bool OnRecord(const RecordView& in) override;
  void OnChecksumFailure(std::uint64_t offset, std::uint8_t id) override;

  bool WriteFailed() const { return write_failed_; }
  bool Stopped() const { return stopped_; }

 private:
  bool Write(const std::uint8_t* bytes, std::size_t n);
  void ReportProgress(std::uint64_t offset);
  void FillRecord(const RecordView& in);
  void FillArrays(const RecordView& in);

  BatchCounters counters_;
  ByteSink& output_;
  const HeaderBlockA& header_a_;
  const HeaderBlockB& header_b_;
  const HeaderBlockC& header_c_;
  BatchObserver* observer_;
  std::function<bool()> stop_requested_;
  bool write_failed_ = false;
  bool stopped_ = false;
  const std::size_t beams_;          // B
  const std::uint16_t raw_beams_;    // Braw
  const std::uint16_t setup_cells_;  // Cs
  const std::size_t cells_;          // C
  const bool divide_by_ten_;
  std::vector<std::uint8_t> record_;
  std::uint64_t written_ = 0;
  std::uint64_t next_progress_ = 0;
};

}  // namespace velmora
