// Fuzzes the reader of converted profile files and the verify report.
// Byte 0: the reader's block size (0: the default, else 3 x the value, so
// that borders fall inside headers and records); the rest is the file.
// Besides the sanitizers, the harness checks what the reader promises:
// records in file order, each whole with a right checksum, findings in
// file order, and a file without findings rebuilt from what was returned;
// and that the text and JSON reports agree on whether the file is intact.
// The times the reader returns are turned into seconds since 1970 as the
// export does, checked against the standard library's calendar.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/verify_command.h"
#include "format/profile_file_format.h"
#include "format/profile_file_reader.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/bytes.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxInput = std::size_t{1} << 20;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "profile_reader_fuzzer: %s\n", what);
  std::abort();
}

void CheckSeconds(const CalendarFields& t) {
  namespace chrono = std::chrono;
  const std::optional<std::int64_t> seconds = SecondsSince1970(t);
  bool valid = t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 &&
               t.minute <= 59 && t.second <= 59;
  // The standard's years end at 32767: later ones go back by whole cycles
  // of 400 years, which all have the same days.
  const int cycles = t.year > 32767 ? 100 : 0;
  chrono::year_month_day date{};
  if (valid) {
    date = chrono::year_month_day{chrono::year{int{t.year} - 400 * cycles}, chrono::month{t.month},
                                  chrono::day{t.day}};
    valid = date.ok();
  }
  Require(seconds.has_value() == valid, "seconds for a time that is no time, or none for one");
  if (!valid) return;
  const std::int64_t days =
      chrono::sys_days{date}.time_since_epoch().count() + std::int64_t{146097} * cycles;
  Require(*seconds == days * 86400 + t.hour * 3600 + t.minute * 60 + t.second,
          "the seconds since 1970");
}

void CheckReader(const std::uint8_t* file, std::size_t size) {
  MemorySource source(file, size);
  ProfileFileReader reader(source);
  std::vector<std::uint8_t> rebuilt;
  const ProfileHeaders* headers = reader.Headers();
  if (headers != nullptr) {
    rebuilt.insert(rebuilt.end(), headers->a.begin(), headers->a.end());
    rebuilt.insert(rebuilt.end(), headers->b.begin(), headers->b.end());
    rebuilt.insert(rebuilt.end(), headers->c.begin(), headers->c.end());
    CheckSeconds(headers->setup_time);
  }
  std::optional<std::uint64_t> previous_end;
  while (const ProfileRecordView* r = reader.Next()) {
    const std::size_t length = ProfileRecordLength(reader.Beams(), reader.Cells());
    Require(r->bytes.size() == length, "a record of the wrong length");
    Require(r->offset + length <= size, "a record past the end of the file");
    Require(!previous_end || r->offset >= *previous_end, "records overlap or go back");
    previous_end = r->offset + length;
    Require(OutputChecksum(r->bytes.data(), length - 2) == GetU16(r->bytes.data() + length - 2),
            "a record with a wrong checksum");
    Require(
        r->velocity.size() == r->beams * r->cells && r->byte_array_a.size() == r->beams * r->cells,
        "arrays of the wrong size");
    Require(GetU32(r->bytes.data() + profile_out::kNumber) == r->measurement, "the measurement");
    CheckSeconds(r->time);
    rebuilt.insert(rebuilt.end(), r->bytes.begin(), r->bytes.end());
  }
  const std::vector<ProfileProblem>& problems = reader.Problems();
  for (std::size_t i = 1; i < problems.size(); ++i) {
    Require(problems[i - 1].offset <= problems[i].offset, "findings out of file order");
  }
  for (const ProfileProblem& p : problems) Require(p.offset <= size, "a finding past the end");
  Require(reader.ProblemCount() == problems.size(), "the count of findings");
  if (problems.empty()) {
    Require(rebuilt == std::vector<std::uint8_t>(file, file + size),
            "a file without findings is not what was read from it");
  }
}

void CheckReports(const std::uint8_t* file, std::size_t size) {
  std::ostringstream text;
  MemorySource text_source(file, size);
  const bool text_intact = cli::VerifySource(text_source, "f.adp", false, text);
  std::ostringstream json;
  MemorySource json_source(file, size);
  const bool json_intact = cli::VerifySource(json_source, "f.adp", true, json);
  Require(text_intact == json_intact, "the reports disagree on the file");
  Require((text.str().find("Result: intact\n") != std::string::npos) == text_intact,
          "the text report's result");
  Require((json.str().find("\"intact\":true}\n") != std::string::npos) == json_intact,
          "the JSON report's result");
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return;
  const std::size_t chunk = data[0] == 0 ? BufferedReader::kDefaultChunk : 3 * std::size_t{data[0]};
  const ScopedReaderChunk blocks(chunk);
  CheckReader(data + 1, size - 1);
  CheckReports(data + 1, size - 1);
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::Run(data, size);
  return 0;
}
