// Reads a converted profile file back: the three header blocks, then one
// profile record at a time, in constant memory whatever the file's size.
// Every check the format allows is made and each finding reported with its
// byte offset; reading goes on past damage, resynchronising on the next
// sound record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/config_blocks.h"
#include "format/profile_file_format.h"
#include "format/recording_format.h"
#include "format/window_sum.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/stop_signal.h"

namespace velmora {

inline constexpr std::size_t kHeaderBlocksSize =
    kHeaderBlockASize + kHeaderBlockBSize + kHeaderBlockCSize;
// The converted file holds at most this many beams per record.
inline constexpr std::uint8_t kMaxOutputBeams = 3;

// The header blocks as read, and the fields that describe the deployment.
// Values stand as the file holds them; only the cell size, blanking and
// intervals have units, the ones the conversion wrote them in.
struct ProfileHeaders {
  HeaderBlockA a{};
  HeaderBlockB b{};
  HeaderBlockC c{};

  CalendarFields setup_time{};  // of the setup block's start (block A)
  std::array<std::uint8_t, kHardwareSerialCopied> serial{};
  std::uint8_t beams = 0;   // B
  std::uint16_t cells = 0;  // C
  std::uint16_t vertical_cell_size_cm = 0;
  std::uint16_t vertical_blanking_cm = 0;
  std::uint16_t averaging_interval_s = 0;
  std::uint16_t measurement_interval_s = 0;
  std::int16_t ping_count = 0;                                // signed, as the model holds it
  std::uint8_t orientation = 0;                               // 1 up, 0 down
  std::array<std::int16_t, kHeadMatrixValues> head_matrix{};  // row by row

  double VerticalCellSizeMetres() const { return vertical_cell_size_cm / 100.0; }
  double VerticalBlankingMetres() const { return vertical_blanking_cm / 100.0; }
  // The serial bytes up to the first zero byte.
  std::string SerialText() const;
  // "up" for 1, "down" for 0, empty for any other byte.
  const char* OrientationText() const;
};

// The summary of three header blocks as they stand.
ProfileHeaders DecodeProfileHeaders(const HeaderBlockA& a, const HeaderBlockB& b,
                                    const HeaderBlockC& c);

// One profile record, decoded; valid until the reader's next call.
// Arrays are cell by cell, beam by beam within a cell: element c x B + b.
struct ProfileRecordView {
  std::uint64_t offset = 0;       // of the record in the file
  std::uint32_t measurement = 0;  // the profile number (record offset 14)
  CalendarFields time{};          // as recorded, unchecked
  std::uint16_t word41 = 0, word43 = 0, word45 = 0, word47 = 0, word58 = 0;
  std::int32_t value49 = 0;
  std::size_t beams = 0;  // B
  std::size_t cells = 0;  // C
  std::span<const std::int16_t> velocity;
  std::span<const std::uint8_t> byte_array_a;
  std::span<const std::uint8_t> byte_array_b;
  std::span<const std::uint8_t> bytes;  // the whole record, checksum word included

  std::size_t Index(std::size_t cell, std::size_t beam) const { return cell * beams + beam; }
};

struct ProfileProblem {
  std::uint64_t offset = 0;
  std::string text;
  bool operator==(const ProfileProblem&) const = default;
};

// The length of a profile record for B beams and C cells, checksum included.
inline std::size_t ProfileRecordLength(std::size_t beams, std::size_t cells) {
  return kProfileHeaderSize + 4 * beams * cells + 2;
}

// Seconds from 1970-01-01 00:00:00 to the calendar time, proleptic
// Gregorian, no time zone; nullopt when the fields are no valid time.
std::optional<std::int64_t> SecondsSince1970(const CalendarFields& time);

// SecondsSince1970 of the records of a file, one after another. The date's
// part is kept from the time before: records of one day share it, and the
// calendar's arithmetic is most of what a time costs.
class RecordSeconds {
 public:
  std::optional<std::int64_t> operator()(const CalendarFields& time) {
    if (time.year != day_.year || time.month != day_.month || time.day != day_.day) {
      day_ = {time.year, time.month, time.day, 0, 0, 0};
      midnight_ = SecondsSince1970(day_);
    }
    if (!midnight_ || time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    return *midnight_ + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 +
           time.second;
  }

 private:
  CalendarFields day_{0, 0, 0, 0, 0, 0};
  std::optional<std::int64_t> midnight_;  // none: day_ is no date
};

class ProfileFileReader {
 public:
  // Reads `source` from its start; the source must outlive the reader.
  explicit ProfileFileReader(ByteSource& source);
  ProfileFileReader(const ProfileFileReader&) = delete;
  ProfileFileReader& operator=(const ProfileFileReader&) = delete;

  // The header blocks, read at the first call (Next reads them too);
  // nullptr when the file has none: an empty file, or one cut short or
  // starting with a profile record (both reported).
  const ProfileHeaders* Headers();
  // The next sound profile record in file order; nullptr at the end.
  // Damaged records are reported, not returned.
  const ProfileRecordView* Next();

  // B and C that the records are read with: the headers', or those of the
  // first record when the file has no headers. Known after Headers().
  std::size_t Beams() const { return beams_; }
  std::size_t Cells() const { return cells_; }

  // Findings so far, in file order, unless a handler takes them: a caller
  // reading a large damaged file passes them on instead of keeping them.
  const std::vector<ProfileProblem>& Problems() const { return problems_; }
  void SetProblemHandler(std::function<void(const ProfileProblem&)> handler) {
    handler_ = std::move(handler);
  }
  std::uint64_t ProblemCount() const { return problem_count_; }

  // For bytes whose writer has just computed their checksums (a conversion
  // in memory): every record is still framed, its checksum not summed again.
  void TrustChecksums() { trust_checksums_ = true; }

  // Looked at every MiB read, garbage included: once it is requested, Next
  // returns nullptr and Stopped() is true. nullptr: never.
  void SetStopSignal(const StopSignal* stop);
  bool Stopped() const { return stopped_; }

  // The system's error number of a failed read (0 when none): the data
  // then ended early, and what was returned stands for the bytes before.
  int ReadError() const { return source_.Error(); }
  // File offset where reading ended (the file's size after a full read).
  std::uint64_t EndOffset() const { return reader_.Tell(); }

 private:
  void ReadHeaders();
  void Problem(std::uint64_t offset, std::string text);
  void CheckLead(const std::uint8_t* block, std::uint64_t offset, char name, std::uint8_t id,
                 std::size_t length);
  // Records of more than three beams have no layout the format knows.
  void CheckBeams(std::uint64_t offset);
  // Whether a sound record of any layout starts at the position. Records
  // of the file's own B and C are tested by their checksum, in a few steps
  // per byte moved; those of another layout must first show the fields
  // every record holds, and are not tested inside a stretch that one
  // already failed to fill.
  bool SoundRecordHere();
  // True once a stop was requested, looked at every MiB read.
  bool StopDue();
  // Moves past bytes that hold no record, to the next sound one or the end.
  void Resynchronise();
  void Decode(const std::uint8_t* record);

  ByteSource& source_;
  BufferedReader reader_;
  bool headers_read_ = false;
  bool done_ = false;
  std::optional<ProfileHeaders> headers_;
  std::size_t beams_ = 0;
  std::size_t cells_ = 0;
  std::size_t record_length_ = 0;
  std::optional<WindowSum> record_sum_;  // over a record of the file's layout
  std::uint64_t other_layout_tried_to_ = 0;
  const StopSignal* stop_ = nullptr;
  std::uint64_t next_stop_check_ = 0;
  bool stopped_ = false;
  bool trust_checksums_ = false;
  std::vector<ProfileProblem> problems_;
  std::uint64_t problem_count_ = 0;
  std::function<void(const ProfileProblem&)> handler_;
  ProfileRecordView view_;
  std::vector<std::int16_t> velocity_;
  std::vector<std::uint8_t> array_a_;
  std::vector<std::uint8_t> array_b_;
};

}  // namespace velmora
