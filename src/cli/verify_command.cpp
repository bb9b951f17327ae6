/*
 * Reads profile files record by record and reports their headers, problems and breaks in the
 * measurement numbering, as text or JSON. RunVerify opens the files in turn, while VerifySource
 * takes one source that is already open; both end in VerifyText or VerifyJson, which pull records
 * from a ProfileFileReader and pass them to a Sequence. The verdict rests on the reader's problem
 * count and on read errors; gaps are reported but do not enter it.
 */
#include "cli/verify_command.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "cli/profile_report.h"
#include "cli/progress_line.h"
#include "cli/read_progress.h"
#include "convert/messages.h"
#include "format/profile_file_reader.h"

namespace velmora::cli {
namespace {

struct Gap {
  std::uint64_t offset;       // of the record whose number does not follow
  std::uint32_t after;        // the number before it
  std::uint32_t measurement;  // its own
};

// Profile count, first and last, and the gaps between, as records come.
class Sequence {
 public:
  // The gap this record opens, if any.
  std::optional<Gap> Add(const ProfileRecordView& r) {
    // The first record has no predecessor and cannot open a gap. After that, each number must be
    // one more than the last: 9 after 7 is a gap, and so is a repeated 7. The cast keeps the sum
    // in 32 bits, so 0 after 4294967295 follows on.
    std::optional<Gap> gap;
    if (count_ == 0) {
      first_time_ = r.time;
      first_measurement_ = r.measurement;
    } else if (r.measurement != static_cast<std::uint32_t>(last_measurement_ + 1)) {
      gap = Gap{r.offset, last_measurement_, r.measurement};
    }
    ++count_;
    last_time_ = r.time;
    last_measurement_ = r.measurement;
    return gap;
  }

  // The times and numbers below mean something only once count_ is above 0; the reports test that
  // before using them.
  std::uint64_t count_ = 0;
  CalendarFields first_time_{}, last_time_{};
  std::uint32_t first_measurement_ = 0, last_measurement_ = 0;
};

// The first `size` bytes of a source: a file that grew after the first
// reading is read the second time only as far as the first one saw.
class SourcePrefix final : public ByteSource {
 public:
  SourcePrefix(ByteSource& inner, std::uint64_t size) : inner_(inner), size_(size) {}

  std::size_t Read(std::uint8_t* dst, std::size_t n) override {
    // A seek may put pos_ past size_, where a plain subtraction would wrap to a huge count. With
    // size_ 100 and pos_ 90, a request for 64 bytes is cut to 10.
    const std::uint64_t left = pos_ < size_ ? size_ - pos_ : 0;
    const std::size_t got = inner_.Read(dst, left < n ? static_cast<std::size_t>(left) : n);
    pos_ += got;
    return got;
  }
  bool Seek(std::uint64_t offset) override {
    // pos_ moves only after the inner seek succeeds, so a failed one leaves the limit where it
    // was.
    if (!inner_.Seek(offset)) return false;
    pos_ = offset;
    return true;
  }
  int Error() const override { return inner_.Error(); }
  std::optional<std::uint64_t> Size() const override {
    const std::optional<std::uint64_t> inner = inner_.Size();
    return inner && *inner < size_ ? *inner : size_;
  }
  bool IsRegular() const override { return inner_.IsRegular(); }

 private:
  ByteSource& inner_;
  std::uint64_t size_;
  // Starts at 0 wherever the inner source stands, so a source that was already read must be
  // rewound through Seek before the first Read.
  std::uint64_t pos_ = 0;
};

void WriteGapText(std::ostream& out, const Gap& gap) {
  out << "Gap at offset " << gap.offset << ": measurement " << gap.measurement << " after "
      << gap.after << "\n";
}

void WriteGapJson(JsonWriter& json, const Gap& gap) {
  json.BeginObject().Key("offset").UInt(gap.offset).Key("after").UInt(gap.after);
  json.Key("measurement").UInt(gap.measurement).EndObject();
}

void WriteReadError(std::ostream& out, int error) {
  out << "Read failed: " << std::strerror(error) << "\n";
}

bool VerifyText(ByteSource& source, const std::string& name, std::ostream& out) {
  out << "File: " << name << "\n";
  ProfileFileReader reader(source);
  WriteHeadersText(out, reader.Headers());
  // Problems the reader already holds are written first; the handler then takes the later ones as
  // Next meets them, so they appear among the gap lines in reading order.
  for (const ProfileProblem& p : reader.Problems()) WriteProblemText(out, p);
  reader.SetProblemHandler([&out](const ProfileProblem& p) { WriteProblemText(out, p); });
  Sequence sequence;
  while (const ProfileRecordView* r = reader.Next()) {
    if (const std::optional<Gap> gap = sequence.Add(*r)) WriteGapText(out, *gap);
  }
  out << "Profiles: " << sequence.count_ << "\n";
  if (sequence.count_ > 0) {
    out << "First profile: " << CalendarText(sequence.first_time_) << ", measurement "
        << sequence.first_measurement_ << "\n";
    out << "Last profile: " << CalendarText(sequence.last_time_) << ", measurement "
        << sequence.last_measurement_ << "\n";
  }
  const int error = reader.ReadError();
  if (error != 0) WriteReadError(out, error);
  const bool intact = reader.ProblemCount() == 0 && error == 0;
  out << "Result: ";
  if (intact) {
    out << "intact\n";
  } else {
    // A read error alone gives "0 problems, read failed"; one problem without an error gives "1
    // problem".
    out << reader.ProblemCount() << (reader.ProblemCount() == 1 ? " problem" : " problems")
        << (error != 0 ? ", read failed" : "") << "\n";
  }
  return intact;
}

// Writes one complete object but does not finish the writer, so the object can stand alone or be
// an element of RunVerify's array.
bool VerifyJson(ByteSource& source, const std::string& name, JsonWriter& json) {
  json.BeginObject().Key("file").String(name).Key("open_error").Null();
  Sequence sequence;
  // Problems and gaps are two arrays that both grow as the records come:
  // the problems are written on the first reading, the gaps on a second,
  // so that neither is held in memory (unless the source cannot go back).
  const bool rereadable = source.IsRegular();
  std::vector<Gap> kept;
  std::uint64_t problems = 0;
  int error = 0;
  std::uint64_t end_offset = 0;
  {
    // The scope ends this reader before the source is rewound for a second one; what is needed
    // later is copied out first.
    ProfileFileReader reader(source);
    json.Key("headers");
    WriteHeadersJson(json, reader.Headers());
    json.Key("problems").BeginArray();
    auto write = [&json](const ProfileProblem& p) {
      json.BeginObject().Key("offset").UInt(p.offset).Key("text").String(p.text).EndObject();
    };
    for (const ProfileProblem& p : reader.Problems()) write(p);
    reader.SetProblemHandler(write);
    while (const ProfileRecordView* r = reader.Next()) {
      const std::optional<Gap> gap = sequence.Add(*r);
      if (gap && !rereadable) kept.push_back(*gap);
    }
    json.EndArray();
    problems = reader.ProblemCount();
    error = reader.ReadError();
    end_offset = reader.EndOffset();
  }
  json.Key("gaps").BeginArray();
  if (!rereadable) {
    for (const Gap& gap : kept) WriteGapJson(json, gap);
  } else if (error == 0) {
    // After a read error in the first pass this branch is skipped and the gaps array of a regular
    // file stays empty.
    SourcePrefix seen(source, end_offset);
    if (seen.Seek(0)) {
      ProfileFileReader again(seen);
      // The first pass has already written the problems, and writing them here would put them
      // inside the gaps array.
      again.SetProblemHandler([](const ProfileProblem&) {});
      // A separate sequence keeps the totals below those of the first reading.
      Sequence second;
      while (const ProfileRecordView* r = again.Next()) {
        if (const std::optional<Gap> gap = second.Add(*r)) WriteGapJson(json, *gap);
      }
      error = again.ReadError();
    } else {
      // Seek tells only that it failed, so a general I/O error stands for it and the file is not
      // reported as intact.
      error = EIO;
    }
  }
  json.EndArray();
  json.Key("profiles").UInt(sequence.count_);
  // A file without profiles gets null, so that the zero defaults cannot pass for real values.
  auto time_or_null = [&](bool any, const CalendarFields& t) {
    if (any) {
      json.String(CalendarText(t));
    } else {
      json.Null();
    }
  };
  auto number_or_null = [&](bool any, std::uint32_t n) {
    if (any) {
      json.UInt(n);
    } else {
      json.Null();
    }
  };
  const bool any = sequence.count_ > 0;
  json.Key("first_time");
  time_or_null(any, sequence.first_time_);
  json.Key("last_time");
  time_or_null(any, sequence.last_time_);
  json.Key("first_measurement");
  number_or_null(any, sequence.first_measurement_);
  json.Key("last_measurement");
  number_or_null(any, sequence.last_measurement_);
  json.Key("end_offset").UInt(end_offset);
  json.Key("read_error");
  if (error != 0) {
    json.String(std::strerror(error));
  } else {
    json.Null();
  }
  // Decided after the second pass, because a failure there also sets error.
  const bool intact = problems == 0 && error == 0;
  json.Key("intact").Bool(intact).EndObject();
  return intact;
}

}  // namespace

bool VerifySource(ByteSource& source, const std::string& name, bool json, std::ostream& out) {
  if (!json) return VerifyText(source, name, out);
  JsonWriter writer(out);
  const bool intact = VerifyJson(source, name, writer);
  writer.Finish();
  return intact;
}

int RunVerify(const VerifyOptions& options, std::ostream& command_out, std::ostream& command_err) {
  // The progress callback holds references to these two, so they are declared before the line and
  // outlive it.
  ReadProgress reading;
  std::atomic<std::uint64_t> files_done{0};
  ProgressLine line(command_err, command_out, options.progress);
  std::ostream& out = line.Out();
  std::ostream& err = line.Err();
  if (options.progress) {
    const std::uint64_t total = TotalSize(options.files);
    const std::uint64_t files = options.files.size();
    line.Follow([&reading, &files_done, total, files] {
      ProgressCounts counts = reading.Counts(total);
      counts.items_done = files_done.load(std::memory_order_relaxed);
      counts.items_total = files > 1 ? files : 0;  // one file: nothing to count
      return counts;
    });
  }
  bool all_intact = true;
  std::optional<JsonWriter> json;
  if (options.json) {
    json.emplace(out);
    json->BeginObject().Key("files").BeginArray();
  }
  bool first = true;
  for (const std::string& path : options.files) {
    int error = 0;
    std::unique_ptr<ByteSource> source = FileSource::Open(path, error);
    // A file that cannot be opened still gets its JSON entry and counts as done, and the remaining
    // files are verified; only the exit status keeps the failure.
    if (!source) {
      PrintFailure(err, std::string(messages::kUnableToOpen) + path, error);
      all_intact = false;
      if (json) {
        json->BeginObject().Key("file").String(path).Key("open_error").String(std::strerror(error));
        json->Key("intact").Bool(false).EndObject();
      }
      files_done.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    if (options.progress) source = reading.Count(path, std::move(source));
    // The blank line separates text reports, so files that failed to open do not count as the
    // first.
    if (!json && !first) out << "\n";
    first = false;
    const bool intact = json ? VerifyJson(*source, path, *json) : VerifyText(*source, path, out);
    if (source->Error() != 0) {
      PrintFailure(err, std::string(messages::kUnableToRead) + path, source->Error());
    }
    // The file is verified before this test, so an earlier failure never skips a later one. With
    // an empty file list the status stays 0.
    all_intact = all_intact && intact;
    files_done.fetch_add(1, std::memory_order_relaxed);
  }
  if (json) {
    json->EndArray().EndObject();
    json->Finish();
  }
  return all_intact ? 0 : 1;
}

}  // namespace velmora::cli
