/*
 * Reports what a recording holds: its configuration blocks, its records and the offset where the
 * walk over them ended. RunScan opens the file and turns failures into an exit status, while
 * ScanSource reads the header and passes it to the JSON or the text writer. The header must be
 * read first, because the walk needs its beam and cell counts and starts where that read left the
 * shared reader. The writers differ in the record handlers they give to RecordWalk: the JSON ones
 * write entries as they come, the text one keeps counts.
 */
#include "cli/scan_command.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/error_json.h"
#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "config/instrument_config.h"
#include "config/stored_blocks.h"
#include "convert/messages.h"
#include "format/config_blocks.h"
#include "format/record_walk.h"
#include "format/recording_format.h"
#include "model/model_loading.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/recording_prompt.h"

namespace velmora::cli {
namespace {

// How a block was framed and whether it was stored are kept apart, since both are reported. The
// name points to a string literal and is not owned.
struct BlockReport {
  const char* name;
  ConfigBlockRead read;
  bool stored;
};

// The family comes from the stored blocks, but the beam and cell counts from the setup block as
// read.
struct ScanHeader {
  std::vector<std::string> messages;
  BlockReport blocks[3];
  std::int32_t family;
  std::uint16_t beams;
  std::uint16_t cells;
};

ScanHeader ReadHeader(BufferedReader& reader, const std::string& path) {
  const ConfigBlocks raw = ReadConfigBlocks(reader);
  // Loaded as a conversion loads it; a scan reports the blocks and the
  // family the store found, not the import's family, the model or its
  // messages.
  RecordingPrompt unshown;
  const LoadedModel loaded = LoadModel(raw, {Clock::Process(), unshown});
  const StoredBlocks& stored = loaded.stored;
  return {BlockMessages(raw, path),
          {{"hardware", raw.hardware_read, stored.hardware},
           {"head", raw.head_read, stored.head},
           {"setup", raw.setup_read, stored.setup}},
          stored.family,
          raw.SetupBeamCount(),
          raw.SetupCellCount()};
}

// Shared by both writers, so that JSON and text walk the data under the same rules.
WalkOptions WalkOptionsFor(const ScanHeader& header, bool checksum_control) {
  return {header.beams, header.cells, checksum_control};
}

// Meant for one-byte ids: 7 gives 0x07, and the longest, 0xFF, fits the buffer with room to spare.
std::string Hex(unsigned id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", id);
  return text;
}

// JSON lists the accepted records and the checksum failures as two arrays;
// writing both as they come needs a second walk, not a buffer of either.
class JsonRecords final : public RecordHandler {
 public:
  explicit JsonRecords(JsonWriter& json) : json_(json) {}
  bool OnRecord(const RecordView& r) override {
    json_.BeginObject().Key("offset").UInt(r.offset).Key("id").UInt(r.id).Key("length").UInt(
        r.length);
    // Only profile records carry the time, so the key is absent from other entries.
    if (IsProfileId(r.id)) {
      std::uint8_t stamp[6];
      r.CopyOut(4, 6, stamp);
      const CalendarFields t = DateTimeFields(ReadBcdDateTime(stamp));
      json_.Key("time").BeginArray();
      for (const std::uint16_t v : {t.year, t.month, t.day, t.hour, t.minute, t.second}) {
        json_.UInt(v);
      }
      json_.EndArray();
    }
    json_.EndObject();
    return true;
  }
  // Failures are passed over in this walk, singly or in batches, because JsonFailures lists them
  // in the next one.
  void OnChecksumFailure(std::uint64_t, std::uint8_t) override {}
  void OnChecksumFailures(const std::uint64_t*, const std::uint8_t*, std::size_t) override {}

 private:
  JsonWriter& json_;
};

class JsonFailures final : public RecordHandler {
 public:
  explicit JsonFailures(JsonWriter& json) : json_(json) {}
  // Accepted records were already written by the first walk.
  bool OnRecord(const RecordView&) override { return true; }
  void OnChecksumFailure(std::uint64_t offset, std::uint8_t id) override {
    json_.BeginObject().Key("offset").UInt(offset).Key("id").UInt(id).EndObject();
  }

 private:
  JsonWriter& json_;
};

// Counts by record id, in an array: damage can hold millions of checksum
// failures, each counted.
class Tally final : public RecordHandler {
 public:
  using Counts = std::array<std::uint64_t, 256>;
  // Zeroed by the braces, which the counting relies on. A failure's id is a single byte, so it
  // cannot index past the 256 entries.
  Counts accepted{}, failures{};
  // Set together at the first profile, so a test of first_profile is enough before reading either.
  std::optional<CalendarFields> first_profile, last_profile;

  bool OnRecord(const RecordView& r) override {
    ++accepted[r.id];
    if (IsProfileId(r.id)) {
      std::uint8_t stamp[6];
      r.CopyOut(4, 6, stamp);
      // First and last follow the order in the file, not the times themselves: a later record with
      // an earlier stamp still becomes the last.
      last_profile = DateTimeFields(ReadBcdDateTime(stamp));
      if (!first_profile) first_profile = last_profile;
    }
    return true;
  }
  void OnChecksumFailure(std::uint64_t, std::uint8_t id) override { ++failures[id]; }
  void OnChecksumFailures(const std::uint64_t*, const std::uint8_t* ids,
                          std::size_t count) override {
    // Damage tends to repeat one id: a batch of it is counted at once.
    if (count > 0 && std::count(ids, ids + count, ids[0]) == static_cast<std::ptrdiff_t>(count)) {
      // A batch of 1000 failures with the same id takes one addition; a mixed one is counted entry
      // by entry. An empty batch also goes to the loop, which then does nothing, so ids[0] is
      // never read for it.
      failures[ids[0]] += count;
    } else {
      for (std::size_t i = 0; i < count; ++i) ++failures[ids[i]];
    }
  }
};

// Writes while it walks, so the order of the keys is the order of the work, and the memory used
// does not grow with the number of records.
void WriteJson(ByteSource& source, BufferedReader& reader, const ScanOptions& options,
               const ScanHeader& header, std::ostream& out) {
  JsonWriter json(out);
  json.BeginObject().Key("file").String(options.file).Key("messages").BeginArray();
  for (const std::string& m : header.messages) json.String(m);
  json.EndArray().Key("blocks").BeginObject();
  for (const BlockReport& b : header.blocks) {
    json.Key(b.name)
        .BeginObject()
        .Key("offset")
        .UInt(b.read.offset)
        .Key("framing_ok")
        .Bool(b.read.framing_ok);
    json.Key("stored").Bool(b.stored).EndObject();
  }
  json.EndObject().Key("Family").Int(header.family).Key("beams").UInt(header.beams);
  json.Key("cells").UInt(header.cells);

  const WalkOptions walk = WalkOptionsFor(header, options.checksum_control);
  // Noted before the first walk moves the reader, so that the second can start from the same byte.
  const std::uint64_t data_start = reader.Tell();
  json.Key("records").BeginArray();
  JsonRecords records(json);
  RecordWalk(reader, walk, records);
  json.EndArray().Key("checksum_failures").BeginArray();
  // Stands if the seek back fails: the failures array is then empty and end_offset is the start of
  // the data.
  WalkResult end{data_start, false};
  if (reader.Seek(data_start)) {
    JsonFailures failures(json);
    end = RecordWalk(reader, walk, failures);
  }
  json.EndArray().Key("end_offset").UInt(end.end_offset);
  // The report stands for the bytes before a read error, and says so.
  if (source.Error() != 0) json.Key("read_error").String(std::strerror(source.Error()));
  json.EndObject();
  json.Finish();
}

// The ids counted, lowest first, after the heading written before.
void WriteCounts(const Tally::Counts& counts, std::ostream& out) {
  const bool none =
      std::all_of(counts.begin(), counts.end(), [](std::uint64_t n) { return n == 0; });
  // Finishes the heading's line, so with all counts at zero the whole entry reads "Accepted
  // records: none".
  out << (none ? " none" : "") << "\n";
  for (unsigned id = 0; id < counts.size(); ++id) {
    if (counts[id] != 0) out << "  id " << Hex(id) << ": " << counts[id] << "\n";
  }
}

// One walk is enough here, because Tally counts accepted records and failures side by side and
// nothing is printed until it is done.
void WriteText(BufferedReader& reader, const ScanOptions& options, const ScanHeader& header,
               std::ostream& out) {
  out << "File: " << options.file << "\n";
  for (const std::string& m : header.messages) out << "Message: " << ForTerminal(m, " ") << "\n";
  out << "Blocks:\n";
  for (const BlockReport& b : header.blocks) {
    out << "  " << b.name << ": offset " << b.read.offset << ", "
        << (b.read.framing_ok ? "framing ok" : "framing wrong") << ", "
        << (b.stored ? "stored" : "not stored") << "\n";
  }
  out << "Family: " << header.family << "\n";
  out << "Beams: " << header.beams << ", cells: " << header.cells << "\n";

  Tally tally;
  const WalkResult end =
      RecordWalk(reader, WalkOptionsFor(header, options.checksum_control), tally);
  out << "Accepted records:";
  WriteCounts(tally.accepted, out);
  // Without checksum control the counts say nothing about the data, so the report says "not
  // checked" and not "none".
  if (options.checksum_control) {
    out << "Checksum failures:";
    WriteCounts(tally.failures, out);
  } else {
    out << "Checksum failures: not checked\n";
  }
  if (tally.first_profile) {
    out << "First profile: " << CalendarText(*tally.first_profile, ' ') << "\n";
    out << "Last profile: " << CalendarText(*tally.last_profile, ' ') << "\n";
  } else {
    out << "Profiles: none\n";
  }
  out << "Walk ended at offset " << end.end_offset << "\n";
}

}  // namespace

// Returns 0 when the source was read without error, and 1 when it could not be opened or a read
// failed. Wrong framing or checksum failures do not change the status; they appear in the report
// only.
int RunScan(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  const auto source = OpenOrReport(options.file, options.json, out, err);
  if (!source) return 1;
  ScanSource(*source, options, out);
  // A read error ends the walk as the end of the data would: the report
  // stands for the bytes before it, and says so.
  if (source->Error() != 0) {
    // The report is already written by now. In JSON mode the same error is also in its read_error
    // key, while the text form leaves it to this message.
    PrintFailure(err, std::string(messages::kUnableToRead) + options.file, source->Error());
    return 1;
  }
  return 0;
}

// One BufferedReader serves the header and the walk, so the position carries over from one to the
// other. Read errors are left in the source for the caller to check.
void ScanSource(ByteSource& source, const ScanOptions& options, std::ostream& out) {
  BufferedReader reader(source);
  const ScanHeader header = ReadHeader(reader, options.file);
  if (options.json) {
    WriteJson(source, reader, options, header, out);
  } else {
    WriteText(reader, options, header, out);
  }
}

}  // namespace velmora::cli
