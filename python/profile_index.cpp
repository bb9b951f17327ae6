#include "profile_index.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>

#include "cli/message_output.h"
#include "convert/messages.h"
#include "platform/byte_stream.h"

namespace velmora::python {
namespace {

constexpr std::int64_t kNotATime = std::numeric_limits<std::int64_t>::min();

// Records closer than this are read in one stretch rather than two: a
// read of the gap costs less than another request to the system.
constexpr std::uint64_t kJoinedGap = 1 << 20;

std::string FailureText(const std::string& message, int system_error) {
  std::ostringstream text;
  cli::PrintFailure(text, message, system_error);
  std::string shown = text.str();
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

// The bytes [start, end) of a file as a source of their own, offsets from
// `start`.
class RangeSource final : public ByteSource {
 public:
  RangeSource(ByteSource& file, std::uint64_t start, std::uint64_t end)
      : file_(file), start_(start), end_(end) {
    ok_ = file_.Seek(start_);
  }
  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    if (!ok_) return 0;
    const std::uint64_t left = end_ - start_ - position_;
    const std::size_t got =
        file_.Read(dst, static_cast<std::size_t>(std::min<std::uint64_t>(n, left)));
    position_ += got;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    if (offset > end_ - start_ || !file_.Seek(start_ + offset)) return false;
    position_ = offset;
    return ok_ = true;
  }
  int Error() const override { return file_.Error(); }
  std::optional<std::uint64_t> Size() const override { return end_ - start_; }

 private:
  ByteSource& file_;
  std::uint64_t start_;
  std::uint64_t end_;
  std::uint64_t position_ = 0;
  bool ok_ = false;
};

}  // namespace

ProfileIndex IndexProfileFile(const std::string& path, const StopSignal& stop) {
  ProfileIndex index;
  int error = 0;
  const std::unique_ptr<FileSource> file = FileSource::Open(path, error, &stop);
  if (!file) {
    index.error = FailureText(messages::kUnableToOpen + path, error);
    index.error_number = error;
    return index;
  }
  ProfileFileReader reader(*file);
  reader.SetStopSignal(&stop);
  if (const ProfileHeaders* headers = reader.Headers()) index.headers = *headers;
  index.beams = reader.Beams();
  index.cells = reader.Cells();
  while (const ProfileRecordView* record = reader.Next()) {
    index.offsets.push_back(record->offset);
    const std::optional<std::int64_t> seconds = SecondsSince1970(record->time);
    index.times.push_back(seconds ? *seconds : kNotATime);
  }
  index.stopped = reader.Stopped() || stop.Requested();
  index.problems = reader.Problems();
  if (reader.ReadError() != 0) {
    index.error = FailureText(messages::kUnableToRead + path, reader.ReadError());
    index.error_number = reader.ReadError();
  }
  return index;
}

ReadResult ReadProfileRecords(const std::string& path, std::span<const std::uint64_t> offsets,
                              std::size_t beams, std::size_t cells, std::vector<bool> kept) {
  ReadResult result;
  result.columns = std::make_unique<ProfileColumns>(beams, cells, std::move(kept));
  ProfileColumns& columns = *result.columns;
  columns.Reserve(offsets.size());
  int error = 0;
  const std::unique_ptr<FileSource> file = FileSource::Open(path, error);
  if (!file) {
    result.error = FailureText(messages::kUnableToOpen + path, error);
    result.error_number = error;
    return result;
  }
  const std::uint64_t length = ProfileRecordLength(beams, cells);
  std::size_t next = 0;
  while (next < offsets.size()) {
    // One stretch: the records up to a gap too wide to read through.
    std::size_t last = next;
    while (last + 1 < offsets.size() && offsets[last + 1] - (offsets[last] + length) < kJoinedGap) {
      ++last;
    }
    const std::uint64_t start = offsets[next];
    RangeSource range(*file, start, offsets[last] + length);
    ProfileFileReader reader(range);
    while (next <= last) {
      const ProfileRecordView* record = reader.Next();
      if (record == nullptr) break;
      if (start + record->offset != offsets[next]) continue;
      columns.Append(*record);
      ++next;
    }
    if (next <= last) {
      // The file changed since it was indexed, or could not be read.
      const int system_error = reader.ReadError();
      result.error = FailureText(messages::kUnableToRead + path, system_error);
      result.error_number = system_error;
      return result;
    }
  }
  return result;
}

}  // namespace velmora::python
