#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/instrument_config.h"
#include "config/stored_blocks.h"
#include "format/config_blocks.h"
#include "convert/converter.h"
#include "convert/header_values.h"
#include "convert/messages.h"
#include "format/profile_file_format.h"
#include "format/record_walk.h"
#include "format/recording_format.h"
#include "model/deployment_model.h"
#include "platform/buffered_reader.h"
#include "platform/bytes.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

namespace velmora {
namespace {

constexpr std::uint64_t kProgressStep = std::uint64_t{8} << 20;

// Where the arrays of a profile record begin.
std::size_t ArraysOffset(std::uint8_t id) {
  switch (id) {
    case kProfileShort:
    case kProfileShortAlt:
      return 30;
    case kProfileTwoArrays:
      return 54;
    default:
      return 118;  // 0x20, 0x24
  }
}

// Beam-by-beam input arrays to cell-by-cell output arrays, for B beams and
// the first `cells` cells of each beam (the input beams are `cs` cells apart).
// The beam count is a template argument so that the inner loop unrolls.
template <std::size_t B, bool Divide, bool TwoArrays>
void Transpose(const std::uint8_t* v_in, const std::uint8_t* a_in, const std::uint8_t* b_in,
               std::size_t cs, std::size_t cells, std::uint8_t* v_out, std::uint8_t* a_out,
               std::uint8_t* b_out) {
  for (std::size_t c = 0; c < cells; ++c) {
    for (std::size_t b = 0; b < B; ++b) {
      const std::size_t in = cs * b + c;
      const std::size_t out = c * B + b;
      if constexpr (Divide) {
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

template <std::size_t B>
void TransposeBeams(const std::uint8_t* v_in, const std::uint8_t* a_in, const std::uint8_t* b_in,
                    std::size_t cs, std::size_t cells, bool divide, std::uint8_t* v_out,
                    std::uint8_t* a_out, std::uint8_t* b_out) {
  if (b_in == nullptr) {
    Transpose<B, false, false>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  } else if (divide) {
    Transpose<B, true, true>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  } else {
    Transpose<B, false, true>(v_in, a_in, b_in, cs, cells, v_out, a_out, b_out);
  }
}

// Turns accepted profile records into output records. The output layout
// follows the model's cell count C, the input the setup's counts (Braw, Cs);
// cells beyond either count are zero, so values never spill into
// neighbouring arrays.
class ProfileWriter final : public RecordHandler {
 public:
  ProfileWriter(Converter& converter, ByteSink& output, const ConfigBlocks& raw,
                const HeaderBlockA& a, const HeaderBlockB& b, const HeaderBlockC& c,
                BatchObserver* observer, std::function<bool()> stop_requested)
      : converter_(converter),
        output_(output),
        header_a_(a),
        header_b_(b),
        header_c_(c),
        observer_(observer),
        stop_requested_(std::move(stop_requested)),
        beams_(a[24]),
        raw_beams_(raw.SetupBeamCount()),
        setup_cells_(raw.SetupCellCount()),
        cells_(GetU16(c.data() + 18)),
        divide_by_ten_((GetU16(raw.setup.data() + kSetupModeFlagsOffset) & 0x10) != 0),
        record_(kProfileHeaderSize + 4 * beams_ * cells_ + 2, 0) {
    // The parts of every record that come from the headers.
    std::uint8_t* r = record_.data();
    r[0] = kSyncByte;
    r[1] = 0x10;
    PutU16(r + 2, kProfileHeaderSize);
    std::copy_n(raw.hardware.begin() + 4, 10, r + 4);
    r[26] = a[24];
    r[27] = a[25];
    r[28] = a[27];
    r[29] = c[28];
    r[30] = c[41];
    std::copy_n(c.begin() + 18, 6, r + 31);  // C, vertical cell size, vertical blanking
    std::copy_n(c.begin() + 29, 2, r + 37);  // averaging interval
    std::copy_n(c.begin() + 39, 2, r + 39);  // ping count
  }

  bool OnRecord(const RecordView& in) override {
    ReportProgress(in.offset);
    if (stop_requested_()) {
      stopped_ = true;
      return false;
    }
    if (!IsProfileId(in.id)) return true;  // 0x30, 0x31, 0x36 are checked and dropped

    if (written_ == 0 && (converter_.AppendFiles == 0 || converter_.FilesConverted == 0)) {
      if (!Write(header_a_.data(), header_a_.size()) ||
          !Write(header_b_.data(), header_b_.size()) ||
          !Write(header_c_.data(), header_c_.size())) {
        return false;
      }
    }
    FillRecord(in);
    converter_.MeasurementCount += 1;
    ++written_;
    const std::size_t body = record_.size() - 2;
    PutU16(record_.data() + body, OutputChecksum(record_.data(), body));
    return Write(record_.data(), record_.size());
  }

  void OnChecksumFailure(std::uint64_t offset, std::uint8_t id) override {
    ReportProgress(offset);
    converter_.ChecksumErrorCount = AddWrap32(converter_.ChecksumErrorCount, 1);
    // A damaged profile still takes its number, leaving a gap in the output.
    if (IsProfileId(id)) converter_.MeasurementCount += 1;
  }

  bool WriteFailed() const { return write_failed_; }
  bool Stopped() const { return stopped_; }

 private:
  bool Write(const std::uint8_t* bytes, std::size_t n) {
    if (output_.Write(bytes, n) == n) return true;
    write_failed_ = true;
    return false;
  }

  void ReportProgress(std::uint64_t offset) {
    if (observer_ != nullptr && offset >= next_progress_) {
      observer_->Progress(offset);
      next_progress_ = offset + kProgressStep;
    }
  }

  void FillRecord(const RecordView& in) {
    std::uint8_t* r = record_.data();
    std::uint8_t stamp[6];
    in.CopyOut(4, 6, stamp);
    PutU32(r + 14, converter_.MeasurementCount);
    PutDateTime(r + 18, DateTimeFields(ReadBcdDateTime(stamp)));
    in.CopyOut(18, 6, r + 41);  // input words 18, 20, 22
    in.CopyOut(28, 2, r + 47);
    const std::uint32_t value = in.id == kProfileShortAlt
                                    ? std::uint32_t{in.WordAt(26)}
                                    : std::uint32_t{in.ByteAt(24)} * 65536u + in.WordAt(26);
    PutU32(r + 49, static_cast<std::uint32_t>(ToInt32(static_cast<double>(value) * 0.1)));
    std::memset(r + 53, 0, 5);
    in.CopyOut(16, 2, r + 58);
    std::memset(r + 60, 0, 20);
    FillArrays(in);
  }

  void FillArrays(const RecordView& in) {
    const std::size_t b_count = beams_;
    const std::size_t c_count = cells_;
    const std::size_t bc = b_count * c_count;
    std::uint8_t* velocity = record_.data() + kProfileHeaderSize;
    std::uint8_t* array_b = velocity + 2 * bc;
    std::uint8_t* array_a = velocity + 3 * bc;

    const std::uint64_t v = ArraysOffset(in.id);
    const std::uint64_t cs = setup_cells_;
    const std::uint64_t braw = raw_beams_;
    const std::uint64_t a_start = v + 2 * braw * cs;
    const std::uint64_t b_start = v + 3 * braw * cs;
    const bool two_arrays = in.id == kProfileTwoArrays;
    const bool divide = two_arrays && divide_by_ten_;
    const std::size_t filled = std::min<std::size_t>(c_count, setup_cells_);

    // Cells the input does not supply, and the second array of the ids
    // without one, stay zero.
    if (filled < c_count) {
      std::memset(velocity, 0, 4 * bc);
    } else if (!two_arrays) {
      std::memset(array_b, 0, bc);
    }
    if (b_count == 0 || filled == 0) return;

    const std::uint64_t last_beam = b_count - 1;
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
        const auto raw = static_cast<std::int16_t>(byte_at(at) | (byte_at(at + 1) << 8));
        PutU16(velocity + 2 * i,
               static_cast<std::uint16_t>(static_cast<std::int16_t>(raw / divisor)));
        array_a[i] = byte_at(a_start + cs * b + c);
        array_b[i] = two_arrays ? byte_at(b_start + cs * b + c) : 0;
      }
    }
  }

  Converter& converter_;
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

}  // namespace

FileOutcome Converter::ConvertFile(ByteSource& input, ByteSink& output, int file_type) {
  // A failed read ends the data early; it must not pass for the end.
  auto read_failed = [&] {
    prompt_.ShowFailure(messages::kUnableToRead + CurrentPath, input.Error());
    return FileOutcome::kReadFailed;
  };
  // A pipe is read on this thread, in blocks too small for read-ahead, so
  // that a signal interrupts a read that waits for its writer.
  std::optional<BufferedReader> reader;
  if (input.IsRegular()) {
    reader.emplace(input);
  } else {
    reader.emplace(input, BufferedReader::kReadAheadMinimum / 2);
  }
  const ConfigBlocks raw = ReadConfigBlocks(*reader);
  if (input.Error() != 0) return StopRequested() ? FileOutcome::kStopped : read_failed();
  for (const std::string& text : BlockMessages(raw, CurrentPath)) Show(text);

  HeaderValues values;
  {
    // The model's own message box shows where this conversion's messages go.
    const ScopedPrompt model_messages(prompt_);
    // The store keeps only valid blocks; the model is loaded from them.
    InstrumentConfig config;
    StoreConfigBlocks(raw, config);
    DeploymentModel model;
    model.ImportConfiguration(config, 1);
    values = HeaderValuesOf(model);
  }
  const HeaderBlockA a = BuildHeaderBlockA(raw, file_type, DownOrientation != 0);
  const HeaderBlockB b = BuildHeaderBlockB(raw);
  const HeaderBlockC c = BuildHeaderBlockC(raw, values);

  const std::int32_t beams = OutputBeams(raw.SetupBeamCount());
  const std::int32_t setup_cells = raw.SetupCellCount();
  if (AppendFiles == 1 && FilesConverted >= 1 && (LastBeams != beams || LastCells != setup_cells)) {
    Show(messages::kAppendMismatch);
    return FileOutcome::kDone;
  }

  ProfileWriter writer(*this, output, raw, a, b, c, observer_, [this] { return StopRequested(); });
  RecordWalk(*reader, {raw.SetupBeamCount(), setup_cells, ChecksumControl != 0}, writer);
  reader.reset();  // no read may still be running when the error is looked at
  if (writer.Stopped() || StopRequested()) return FileOutcome::kStopped;
  if (writer.WriteFailed()) {
    Show(messages::kUnableToWrite + OutputPath);
    return FileOutcome::kWriteFailed;
  }
  if (input.Error() != 0) return read_failed();
  LastBeams = beams;
  LastCells = setup_cells;
  return FileOutcome::kDone;
}

}  // namespace velmora
