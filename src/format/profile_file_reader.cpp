/*
 * Reads a converted profile file front to back: the header blocks are decoded once and fix the
 * beam and cell counts, and from those comes the one record length that the file is then framed
 * by. Next steps through records of that length, reports what does not fit and hands out one
 * reused view of each record it accepts. When the bytes at the position are no record,
 * Resynchronise moves on byte by byte until SoundRecordHere accepts a place. The reader's
 * position, done_ and the counts in beams_ and cells_ are shared by these steps, so ReadHeaders
 * has to run before the others.
 */
#include "format/profile_file_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "format/profile_columns.h"
#include "format/profile_file_format.h"
#include "platform/bytes.h"
#include "platform/ole_date.h"

namespace velmora {
namespace {

// Enough of a record to know its layout: up to its cell count.
constexpr std::size_t kLayoutBytes = profile_out::kCellCount + 2;
// How far reading goes between looks at the stop request.
constexpr std::uint64_t kStopCheckBytes = std::uint64_t{1} << 20;

// Takes the value four bits at a time from the highest digit asked for, so Hex(0xA5, 2) shifts by
// 4 and then 0 and gives "0xA5". Bits above the asked digits are dropped.
std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
  return text;
}

// Widening to 64 bits makes a byte print as digits; appended to a string directly, it would go in
// as a character.
std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// How much of the lead the `n` bytes at `p` match: all of it, or all that
// is there.
bool LeadMatches(const std::uint8_t* p, std::size_t n) {
  // The smaller of the two sizes keeps the comparison inside the bytes there are, so a tail of a
  // few bytes can still match as the start of a record.
  return std::memcmp(p, kProfileRecordLead, std::min(n, sizeof kProfileRecordLead)) == 0;
}

// Needs kLayoutBytes bytes at `record`, as CellsOf does; the value is not held to kMaxOutputBeams
// here.
std::size_t BeamsOf(const std::uint8_t* record) {
  return record[profile_out::kBeams];
}
std::size_t CellsOf(const std::uint8_t* record) {
  return GetU16(record + profile_out::kCellCount);
}

// The fields that every record's header holds whatever its layout: the
// zero byte of its time, the one copied from header block A and the zero
// stretches. `record` holds a whole header.
bool FixedFieldsRight(const std::uint8_t* record) {
  auto zeros = [record](std::size_t from, std::size_t n) {
    return std::all_of(record + from, record + from + n, [](std::uint8_t b) { return b == 0; });
  };
  return record[profile_out::kDateTime + 6] == 0 && record[profile_out::kOne27] == 1 &&
         zeros(profile_out::kZeros53, profile_out::kZeros53Length) &&
         zeros(profile_out::kZeros60, profile_out::kZeros60Length);
}

std::string Layout(std::size_t beams, std::size_t cells) {
  std::string text = "B ";
  text += Number(beams);
  text += ", C ";
  text += Number(cells);
  return text;
}

}  // namespace

// Without a zero byte, find returns the end and the whole array becomes the text.
std::string ProfileHeaders::SerialText() const {
  const auto end = std::find(serial.begin(), serial.end(), std::uint8_t{0});
  return std::string(serial.begin(), end);
}

const char* ProfileHeaders::OrientationText() const {
  if (orientation == 1) return "up";
  if (orientation == 0) return "down";
  return "";
}

// Copies the fields out without judging them: a wrong lead or too many beams is left for CheckLead
// and CheckBeams to report, and the raw blocks are kept beside the decoded values.
ProfileHeaders DecodeProfileHeaders(const HeaderBlockA& a, const HeaderBlockB& b,
                                    const HeaderBlockC& c) {
  ProfileHeaders h;
  h.a = a;
  h.b = b;
  h.c = c;
  h.setup_time = GetDateTime(a.data() + header_lead::kDateTime);
  std::copy_n(a.begin() + header_a::kSerial, h.serial.size(), h.serial.begin());
  h.beams = HeaderBeams(a);
  h.cells = HeaderCellCount(c);
  h.vertical_cell_size_cm = GetU16(c.data() + header_c::kVerticalCellSize);
  h.vertical_blanking_cm = GetU16(c.data() + header_c::kVerticalBlanking);
  h.averaging_interval_s = GetU16(c.data() + header_c::kAveragingInterval);
  h.measurement_interval_s = GetU16(c.data() + header_c::kMeasurementInterval);
  h.ping_count = GetI16(c.data() + header_c::kPingCount);
  h.orientation = a[header_a::kOrientation];
  for (std::size_t i = 0; i < h.head_matrix.size(); ++i) {
    h.head_matrix[i] = GetI16(a.data() + header_a::kHeadMatrix + 2 * i);
  }
  return h;
}

std::optional<std::int64_t> SecondsSince1970(const CalendarFields& t) {
  // The month is tested before DaysInMonth is asked about it, so that call gets a month from 1 to
  // 12. A second of 60 is refused.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  // Days from 1970-01-01 to the date in the proleptic Gregorian calendar,
  // counted in eras of 400 years from 1 March of year 0.
  const std::int64_t y = std::int64_t{t.year} - (t.month <= 2 ? 1 : 0);
  // Division rounds toward zero, so a negative year is first lowered by 399: y = -1 gives -400 /
  // 400 = -1, where -1 / 400 would give 0 and a negative year_of_era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;  // year 0's January is in era -1
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t month = t.month > 2 ? t.month - 3 : t.month + 9;
  // The fraction yields the days before a month counted from March: 0 for March, 155 / 5 = 31 for
  // April, 308 / 5 = 61 for May.
  const std::int64_t day_of_year = (153 * month + 2) / 5 + t.day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the day number of 1970-01-01 in this count. For that date era is 4, year_of_era 369
  // and day_of_year 306, so day_of_era is 135080 and 584388 + 135080 - 719468 = 0.
  const std::int64_t days = era * 146097 + day_of_era - 719468;
  return days * 86400 + std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + t.second;
}

ProfileFileReader::ProfileFileReader(ByteSource& source)
    // A pipe is read on this thread in small blocks, as it comes.
    : source_(source),
      reader_(source, source.IsRegular() ? BufferedReader::DefaultChunk()
                                         : BufferedReader::kReadAheadMinimum / 2) {}

// The count goes up whether or not a handler is set, so ProblemCount covers findings that
// problems_ does not hold.
void ProfileFileReader::Problem(std::uint64_t offset, std::string text) {
  ++problem_count_;
  ProfileProblem problem{offset, std::move(text)};
  if (handler_) {
    handler_(problem);
  } else {
    problems_.push_back(std::move(problem));
  }
}

// The three tests are independent: one block can give three findings, each at the offset of the
// byte or word concerned. None of them stops the read.
void ProfileFileReader::CheckLead(const std::uint8_t* block, std::uint64_t offset, char name,
                                  std::uint8_t id, std::size_t length) {
  std::string prefix = "header block ";
  prefix += name;
  prefix += ": ";
  if (block[header_lead::kId] != id) {
    std::string text = prefix;
    text += "id ";
    text += Hex(block[header_lead::kId], 2);
    text += ", ";
    text += Hex(id, 2);
    text += " expected";
    Problem(offset + header_lead::kId, std::move(text));
  }
  if (block[header_lead::kOne] != 1) {
    std::string text = prefix;
    text += "byte 1 is ";
    text += Number(block[header_lead::kOne]);
    text += ", 1 expected";
    Problem(offset + header_lead::kOne, std::move(text));
  }
  const std::uint16_t stated = GetU16(block + header_lead::kLength);
  if (stated != length) {
    std::string text = prefix;
    text += "length ";
    text += Number(stated);
    text += ", ";
    text += Number(length);
    text += " expected";
    Problem(offset + header_lead::kLength, std::move(text));
  }
}

// Only reports; ReadHeaders itself ends the read on the same condition. `offset` is where the
// count stands, in block A or in the first record.
void ProfileFileReader::CheckBeams(std::uint64_t offset) {
  if (beams_ <= kMaxOutputBeams) return;
  std::string text = "B is ";
  text += Number(beams_);
  text += ", at most 3: the profile records cannot be read";
  Problem(offset, std::move(text));
}

void ProfileFileReader::ReadHeaders() {
  // Set before anything can return early, so the headers are tried once and their problems are not
  // reported again by a later call.
  headers_read_ = true;
  const std::size_t got = reader_.Ensure(kHeaderBlocksSize);
  if (got == 0) {
    done_ = true;  // an empty file: valid, no profiles
    return;
  }
  const std::uint8_t* d = reader_.Data();
  // Looked at before the size test, because a file of records alone may be shorter than the header
  // blocks. The position is not moved here: Next still has to read this first record.
  if (d[0] == kSyncByte) {
    // Appended profiles whose batch wrote no headers: the records still
    // carry their own B and C.
    Problem(0, "no header blocks: the file begins with a profile record");
    if (reader_.Ensure(kLayoutBytes) < kLayoutBytes) {
      std::string text = "the file ends inside its first profile record (";
      text += Number(reader_.Available());
      text += " bytes)";
      Problem(0, std::move(text));
      done_ = true;
      return;
    }
    // Data is asked for again since Ensure may have moved the window that `d` pointed into.
    beams_ = BeamsOf(reader_.Data());
    cells_ = CellsOf(reader_.Data());
  } else if (got < kHeaderBlocksSize) {
    std::string text = "the file ends inside the header blocks: ";
    text += Number(got);
    text += " of ";
    text += Number(kHeaderBlocksSize);
    text += " bytes";
    Problem(0, std::move(text));
    done_ = true;
    return;
  } else {
    HeaderBlockA a;
    HeaderBlockB b;
    HeaderBlockC c;
    std::copy_n(d, a.size(), a.begin());
    std::copy_n(d + kHeaderBlockASize, b.size(), b.begin());
    std::copy_n(d + kHeaderBlockASize + kHeaderBlockBSize, c.size(), c.begin());
    headers_ = DecodeProfileHeaders(a, b, c);
    beams_ = headers_->beams;
    cells_ = headers_->cells;
    // In file order: block A's lead, its B, then blocks B and C.
    CheckLead(a.data(), 0, 'A', kHeaderBlockAId, kHeaderBlockASize);
    CheckBeams(header_a::kBeams);
    CheckLead(b.data(), kHeaderBlockASize, 'B', kHeaderBlockBId, kHeaderBlockBSize);
    CheckLead(c.data(), kHeaderBlockASize + kHeaderBlockBSize, 'C', kHeaderBlockCId,
              kHeaderBlockCSize);
    reader_.Advance(kHeaderBlocksSize);
  }
  if (!headers_) CheckBeams(profile_out::kBeams);
  // Leaving here keeps headers_ available to the caller, while done_ makes Next return nullptr
  // without using the record length, which is still 0.
  if (beams_ > kMaxOutputBeams) {
    done_ = true;
    return;
  }
  // Each beam of each cell takes four bytes, two of velocity and one in either byte array: B 3 and
  // C 20 give 60 values and 240 bytes between the header and the checksum word.
  record_length_ = ProfileRecordLength(beams_, cells_);
  record_sum_.emplace(record_length_ - 2, WindowSum::Unit::kByte);
  const std::size_t bc = beams_ * cells_;
  // Sized once for the whole file, so Decode can fill them for each record without allocating.
  velocity_.resize(bc);
  array_a_.resize(bc);
  array_b_.resize(bc);
}

const ProfileHeaders* ProfileFileReader::Headers() {
  if (!headers_read_) ReadHeaders();
  return headers_ ? &*headers_ : nullptr;
}

void ProfileFileReader::SetStopSignal(const StopSignal* stop) {
  stop_ = stop;
  // The first look comes a full MiB after the present position, so a stop requested earlier takes
  // effect only then.
  next_stop_check_ = reader_.Tell() + kStopCheckBytes;
}

bool ProfileFileReader::StopDue() {
  if (stop_ == nullptr || reader_.Tell() < next_stop_check_) return false;
  next_stop_check_ = reader_.Tell() + kStopCheckBytes;
  if (!stop_->Requested()) return false;
  // Both flags stay set, so later calls of Next return nullptr at once.
  stopped_ = true;
  done_ = true;
  return true;
}

// Leaves the position where it is, but its Ensure calls may move the window: pointers from an
// earlier Data call must be fetched again afterwards.
bool ProfileFileReader::SoundRecordHere() {
  if (reader_.Ensure(kLayoutBytes) < kLayoutBytes || !LeadMatches(reader_.Data(), 4)) return false;
  const std::size_t beams = BeamsOf(reader_.Data());
  const std::size_t cells = CellsOf(reader_.Data());
  const std::uint64_t at = reader_.Tell();
  if (beams == beams_ && cells == cells_ && record_sum_) {
    if (reader_.Ensure(record_length_) < record_length_) return false;
    const std::uint8_t* d = reader_.Data();
    // The sum is cut to 16 bits like the stored word: 0xA596 + 0x6000 = 0x10596 compares as
    // 0x0596.
    const auto sum = static_cast<std::uint16_t>(0xA596 + record_sum_->At(at, d, reader_.Behind()));
    return sum == GetU16(d + record_length_ - 2);
  }
  // Lengths of other layouts are many: a stretch is tested once, so that
  // damage full of leads costs no more than reading it.
  if (beams > kMaxOutputBeams || at < other_layout_tried_to_) return false;
  // The cheap field test comes first because a false cell count can ask for much data: 3 beams and
  // 65535 cells mean 786420 bytes of arrays.
  if (reader_.Ensure(kProfileHeaderSize) < kProfileHeaderSize ||
      !FixedFieldsRight(reader_.Data())) {
    return false;
  }
  const std::size_t length = ProfileRecordLength(beams, cells);
  if (reader_.Ensure(length) < length) return false;
  if (RecordChecksumRight(reader_.Data(), length)) return true;
  // A failure at offset 1000 with length 500 bars other layouts from being tested before 1500.
  // Records of the file's own layout are still tested there, as they return above.
  other_layout_tried_to_ = at + length;
  return false;
}

void ProfileFileReader::Resynchronise() {
  const std::uint64_t from = reader_.Tell();
  // The caller has already rejected the byte at the position; stepping over it first guarantees
  // progress.
  reader_.Advance(1);
  for (;;) {
    if (StopDue()) return;  // the stretch is left unreported: the read was left
    if (reader_.Ensure(4) == 0) break;
    const std::uint8_t* d = reader_.Data();
    const std::size_t n = reader_.Available();
    const void* sync = std::memchr(d, kSyncByte, n);
    if (sync == nullptr) {
      reader_.Advance(n);
      continue;
    }
    reader_.Advance(static_cast<std::size_t>(static_cast<const std::uint8_t*>(sync) - d));
    if (SoundRecordHere()) break;
    // A last record of the file's layout that the end cut short is
    // reported as torn, not as bytes to skip.
    const std::size_t got = reader_.Ensure(record_length_);
    if (got < record_length_ && got >= kLayoutBytes && LeadMatches(reader_.Data(), 4) &&
        BeamsOf(reader_.Data()) == beams_ && CellsOf(reader_.Data()) == cells_) {
      break;
    }
    reader_.Advance(1);
  }
  std::string text = Number(reader_.Tell() - from);
  text += " bytes that hold no profile record";
  // Reported once the stretch has ended but before Next looks at what follows, which keeps the
  // findings in file order.
  Problem(from, std::move(text));
}

namespace {

// Where the record holds a column.
const std::uint8_t* ColumnIn(const std::uint8_t* record, ColumnId id, std::size_t beams,
                             std::size_t cells) {
  return record + Column(id).OffsetIn(beams, cells);
}

}  // namespace

// `r` must hold a whole record of the file's layout. The array spans point at the reader's own
// vectors and `bytes` into its window, so the next record overwrites or displaces what the view
// shows.
void ProfileFileReader::Decode(const std::uint8_t* r) {
  const std::size_t b = beams_;
  const std::size_t c = cells_;
  view_.measurement = GetU32(ColumnIn(r, ColumnId::kMeasurement, b, c));
  view_.time = GetDateTime(ColumnIn(r, ColumnId::kTime, b, c));
  view_.word41 = GetU16(ColumnIn(r, ColumnId::kWord41, b, c));
  view_.word43 = GetU16(ColumnIn(r, ColumnId::kWord43, b, c));
  view_.word45 = GetU16(ColumnIn(r, ColumnId::kWord45, b, c));
  view_.word47 = GetU16(ColumnIn(r, ColumnId::kWord47, b, c));
  view_.value49 = static_cast<std::int32_t>(GetU32(ColumnIn(r, ColumnId::kValue49, b, c)));
  view_.word58 = GetU16(ColumnIn(r, ColumnId::kWord58, b, c));
  const std::size_t bc = b * c;
  const std::uint8_t* velocity = ColumnIn(r, ColumnId::kVelocity, b, c);
  for (std::size_t i = 0; i < bc; ++i) velocity_[i] = GetI16(velocity + 2 * i);
  std::copy_n(ColumnIn(r, ColumnId::kByteArrayB, b, c), bc, array_b_.begin());
  std::copy_n(ColumnIn(r, ColumnId::kByteArrayA, b, c), bc, array_a_.begin());
  view_.beams = beams_;
  view_.cells = cells_;
  view_.velocity = velocity_;
  view_.byte_array_a = array_a_;
  view_.byte_array_b = array_b_;
  view_.bytes = std::span<const std::uint8_t>(r, record_length_);
}

const ProfileRecordView* ProfileFileReader::Next() {
  if (!headers_read_) ReadHeaders();
  // done_ is tested first, so a stop requested after the data has ended does not mark the read as
  // stopped.
  while (!done_ && !StopDue()) {
    const std::uint64_t at = reader_.Tell();
    const std::size_t got = reader_.Ensure(record_length_);
    if (got == 0) {
      done_ = true;
      break;
    }
    const std::uint8_t* d = reader_.Data();
    if (!LeadMatches(d, got)) {
      Resynchronise();
      continue;
    }
    // Comes before the torn test: near the end, a record of a smaller layout can be whole although
    // fewer than record_length_ bytes are left.
    if (got >= kLayoutBytes && (BeamsOf(d) != beams_ || CellsOf(d) != cells_)) {
      // A record laid out for other counts: an appended recording that
      // does not belong with this file's headers. Skipped whole when it is
      // sound, else it is damage.
      const std::size_t beams = BeamsOf(d);
      const std::size_t cells = CellsOf(d);
      if (SoundRecordHere()) {
        std::string text = "a profile record of ";
        text += Layout(beams, cells);
        text += " where the file has ";
        text += Layout(beams_, cells_);
        Problem(at, std::move(text));
        reader_.Advance(ProfileRecordLength(beams, cells));
      } else {
        Resynchronise();
      }
      continue;
    }
    if (got < record_length_) {
      std::string text = "the last profile record is torn: ";
      text += Number(got);
      text += " of ";
      text += Number(record_length_);
      text += " bytes";
      Problem(at, std::move(text));
      // Taking the remaining bytes brings EndOffset to the end of the data.
      reader_.Advance(got);
      done_ = true;
      break;
    }
    if (!trust_checksums_ && !RecordChecksumRight(d, record_length_)) {
      std::string text = "profile record checksum ";
      text += Hex(GetU16(d + record_length_ - 2), 4);
      text += ", ";
      text += Hex(OutputChecksum(d, record_length_ - 2), 4);
      text += " computed";
      Problem(at, std::move(text));
      // The framing is right: the next record follows this one's length.
      reader_.Advance(record_length_);
      continue;
    }
    view_.offset = at;
    Decode(d);
    reader_.Advance(record_length_);
    return &view_;
  }
  return nullptr;
}

}  // namespace velmora
