/*
 * Prints the profiles of one file as text, JSON or CSV, reading them one at a time so that each
 * goes out before the next is fetched. RunDump opens the file, settles whether an open error must
 * replace the report, and only then creates a ProfilePrinter. DumpReader drives that printer
 * through its Begin and Profile calls. The call to End waits until the reading is finished off,
 * because the JSON form may have to close with a read error known only then. Problems, held
 * messages and final messages go to the error stream and decide the exit status.
 */
#include "cli/dump_command.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/error_json.h"
#include "cli/json_writer.h"
#include "cli/message_output.h"
#include "cli/profile_report.h"
#include "cli/progress_line.h"
#include "cli/read_progress.h"
#include "convert/messages.h"
#include "convert/open_profiles.h"
#include "format/profile_columns.h"
#include "format/profile_file_reader.h"

namespace velmora::cli {
namespace {

// Digits only, and the whole text must be used up. A number beyond 64 bits, such as
// 18446744073709551616, makes from_chars report an error, so it is refused rather than wrapped.
bool ReadPosition(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// Writes the profiles in one of the three forms.
class ProfilePrinter {
 public:
  // The JSON writer shares the stream with the other two forms and writes nothing until its first
  // call, so it can be built for text and CSV too.
  ProfilePrinter(DumpFormat format, std::ostream& out) : format_(format), out_(out), json_(out) {}

  // For JSON this leaves the object and its "profiles" array open: Profile adds the elements, and
  // End must follow to close both.
  void Begin(const std::string& name, const ProfileHeaders* headers) {
    switch (format_) {
      case DumpFormat::kJson:
        json_.BeginObject().Key("file").String(name).Key("headers");
        WriteHeadersJson(json_, headers);
        json_.Key("profiles").BeginArray();
        break;
      case DumpFormat::kCsv:
        out_ << CsvHeader();
        break;
      case DumpFormat::kText:
        out_ << "File: " << name << "\n";
        WriteHeadersText(out_, headers);
        break;
    }
  }

  void Profile(std::uint64_t position, const ProfileRecordView& r) {
    switch (format_) {
      case DumpFormat::kJson:
        Json(position, r);
        break;
      case DumpFormat::kCsv:
        Csv(r);
        break;
      case DumpFormat::kText:
        Text(position, r);
        break;
    }
  }

  // `read_error`: the system's reason when reading the file failed.
  void End(int read_error) {
    // The read error comes after the array because it is known only once the profiles are out; 0
    // leaves the key away. Text and CSV have nothing to close.
    if (format_ == DumpFormat::kJson) {
      json_.EndArray();
      if (read_error != 0) json_.Key("read_error").String(std::strerror(read_error));
      json_.EndObject();
      json_.Finish();
    }
  }

 private:
  template <typename T>
  void JsonArray(ColumnId id, const ProfileRecordView& r, std::span<const T> values) {
    // One inner array per cell, one number per beam: 2 cells and 3 beams give [[a,b,c],[d,e,f]].
    // No cells give an empty array.
    Key(id).BeginArray();
    for (std::size_t c = 0; c < r.cells; ++c) {
      json_.BeginArray();
      for (std::size_t b = 0; b < r.beams; ++b) json_.Int(values[r.Index(c, b)]);
      json_.EndArray();
    }
    json_.EndArray();
  }

  // Names come from the column table that the CSV header also uses, so both forms call a column
  // the same.
  JsonWriter& Key(ColumnId id) { return json_.Key(Column(id).name); }

  void Json(std::uint64_t position, const ProfileRecordView& r) {
    json_.BeginObject().Key("position").UInt(position).Key("offset").UInt(r.offset);
    Key(ColumnId::kMeasurement).UInt(r.measurement);
    Key(ColumnId::kTime).String(CalendarText(r.time));
    Key(ColumnId::kWord41).UInt(r.word41);
    Key(ColumnId::kWord43).UInt(r.word43);
    Key(ColumnId::kWord45).UInt(r.word45);
    Key(ColumnId::kWord47).UInt(r.word47);
    Key(ColumnId::kWord58).UInt(r.word58);
    Key(ColumnId::kValue49).Int(r.value49);
    JsonArray(ColumnId::kVelocity, r, r.velocity);
    JsonArray(ColumnId::kByteArrayA, r, r.byte_array_a);
    JsonArray(ColumnId::kByteArrayB, r, r.byte_array_b);
    json_.EndObject();
  }

  // One row per cell and beam: the profile's columns, then the arrays'.
  static std::string CsvHeader() {
    std::string header;
    for (const std::string_view name :
         {Column(ColumnId::kMeasurement).name, Column(ColumnId::kTime).name, kCellVariable.name,
          kBeamVariable.name, Column(ColumnId::kVelocity).name, Column(ColumnId::kByteArrayA).name,
          Column(ColumnId::kByteArrayB).name}) {
      if (!header.empty()) header += ',';
      header += name;
    }
    header += '\n';
    return header;
  }

  // One row per cell and beam, numbered from 1 like the cells and beams
  // of the exported file.
  void Csv(const ProfileRecordView& r) {
    // Measurement and time are the same in every row of a profile, so their text is made once. A
    // profile of 2 cells and 3 beams becomes 6 rows, beams running fastest; one without cells or
    // beams gives no row.
    std::string lead = std::to_string(r.measurement);
    lead += ',';
    lead += CalendarText(r.time);
    lead += ',';
    std::string row;
    for (std::size_t c = 0; c < r.cells; ++c) {
      for (std::size_t b = 0; b < r.beams; ++b) {
        const std::size_t i = r.Index(c, b);
        row = lead;
        row += std::to_string(c + 1);
        row += ',';
        row += std::to_string(b + 1);
        row += ',';
        row += std::to_string(r.velocity[i]);
        row += ',';
        row += std::to_string(r.byte_array_a[i]);
        row += ',';
        row += std::to_string(r.byte_array_b[i]);
        row += '\n';
        out_ << row;
      }
    }
  }

  void Text(std::uint64_t position, const ProfileRecordView& r) {
    out_ << "Profile " << position << " at offset " << r.offset << ": measurement " << r.measurement
         << ", time " << CalendarText(r.time) << "\n";
    out_ << "  record words: 41 = " << r.word41 << ", 43 = " << r.word43 << ", 45 = " << r.word45
         << ", 47 = " << r.word47 << ", 58 = " << r.word58 << "; value 49 = " << r.value49 << "\n";
    for (std::size_t c = 0; c < r.cells; ++c) {
      out_ << "  cell " << c + 1 << ": velocity";
      for (std::size_t b = 0; b < r.beams; ++b) out_ << ' ' << r.velocity[r.Index(c, b)];
      out_ << ", byte_array_a";
      // Widened to unsigned so that the stream prints a number; a char-sized element would come
      // out as a character.
      for (std::size_t b = 0; b < r.beams; ++b)
        out_ << ' ' << unsigned{r.byte_array_a[r.Index(c, b)]};
      out_ << ", byte_array_b";
      for (std::size_t b = 0; b < r.beams; ++b)
        out_ << ' ' << unsigned{r.byte_array_b[r.Index(c, b)]};
      out_ << "\n";
    }
  }

  DumpFormat format_;
  std::ostream& out_;
  JsonWriter json_;
};

// What DumpReader tells RunDump: `sound` goes into the exit status, `at_end` chooses between
// Finish and FinishHere.
struct DumpRead {
  bool sound;   // no problem in what was read
  bool at_end;  // read to the end, not stopped after LAST
};

// Prints the selected profiles.
DumpRead DumpReader(ProfileFileReader& reader, const DumpOptions& options, ProfilePrinter& printer,
                    std::ostream& err) {
  const ProfileHeaders* headers = reader.Headers();
  // Problems already listed are printed first, then the handler shows later ones as they are
  // found. The handler stays set after this function returns and refers to `err`, which therefore
  // has to outlive the reader's use of it.
  for (const ProfileProblem& p : reader.Problems()) WriteProblemText(err, p);
  reader.SetProblemHandler([&err](const ProfileProblem& p) { WriteProblemText(err, p); });
  printer.Begin(options.file, headers);
  std::uint64_t position = 0;
  bool at_end = false;
  // Reading stops after LAST: what follows is neither printed nor checked.
  while (!(options.last && position > *options.last)) {
    // Profiles before FIRST are still read, so their problems are shown and counted. With 2:3,
    // positions 0 and 1 are skipped, 2 and 3 printed, and the loop ends at position 4 without
    // another read. `at_end` then stays false, even when the file holds exactly four profiles.
    const ProfileRecordView* r = reader.Next();
    if (r == nullptr) {
      at_end = true;
      break;
    }
    if (position >= options.first) printer.Profile(position, *r);
    ++position;
  }
  return {reader.ProblemCount() == 0, at_end};
}

void PrintShown(std::ostream& err, const std::vector<ShownMessage>& shown) {
  for (const ShownMessage& m : shown) {
    if (m.failure) {
      PrintFailure(err, m.text, m.system_error);
    } else {
      PrintMessage(err, m.text);
    }
  }
}

// The failure shown with this text, if any.
const ShownMessage* Find(const std::vector<ShownMessage>& shown, const std::string& text) {
  // The whole text has to match, and the first match wins. The result points into `shown`, so the
  // vector must stay unchanged while it is used.
  for (const ShownMessage& m : shown) {
    if (m.failure && m.text == text) return &m;
  }
  return nullptr;
}

}  // namespace

// The options change only once the whole text is accepted. "3:7" sets both ends and "5:" only the
// first; ":7", "7:3" and "3:7:9" are refused, the last because its tail "7:9" is not all digits.
std::optional<std::string> ReadRecordsOption(std::string_view text, DumpOptions& options) {
  const std::size_t colon = text.find(':');
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  const char* const kUsage =
      "--records takes FIRST:LAST or FIRST:, 0-based profile positions with FIRST <= LAST";
  if (colon == std::string_view::npos || !ReadPosition(text.substr(0, colon), first)) {
    return std::string(kUsage);
  }
  const std::string_view tail = text.substr(colon + 1);
  if (tail.empty()) {
    options.first = first;
    // Drops a LAST that the options already held, since "FIRST:" means to the end.
    options.last.reset();
    return std::nullopt;
  }
  if (!ReadPosition(tail, last) || last < first) return std::string(kUsage);
  options.first = first;
  options.last = last;
  return std::nullopt;
}

int RunDump(const DumpOptions& options, std::ostream& command_out, std::ostream& command_err) {
  const bool json = options.format == DumpFormat::kJson;
  if (!IsRecordingPath(options.file) && (options.no_checksum || options.down)) {
    const char* const kUsage =
        "--no-checksum and --down apply to recordings (.hbx, .hby, .hbz) only.";
    command_err << kUsage << "\n";
    if (json) WriteUsageErrorJson(command_out, kUsage);
    return 2;
  }
  ReadProgress reading;
  CountedFiles counted(LocalFileSystem(), reading);
  ProgressLine line(command_err, command_out, options.progress);
  std::ostream& out = line.Out();
  std::ostream& err = line.Err();
  if (options.progress) {
    const std::uint64_t total = RegularFileSize(options.file);
    // The callback refers to `reading`, which is declared before the line and so is destroyed
    // after it.
    line.Follow([&reading, total] { return reading.Counts(total); });
  }
  // Declared after the line, so that a conversion still running has
  // stopped reading before the counts go.
  FileSystem& files = options.progress ? static_cast<FileSystem&>(counted) : LocalFileSystem();
  const std::unique_ptr<OpenedProfiles> profiles =
      OpenProfiles(options.file, {!options.no_checksum, options.down}, files);
  std::vector<ShownMessage> held;
  // JSON has no report of a file that could not be opened. A recording's
  // conversion has said so by the time its output ends with no bytes.
  if (profiles->Reader() == nullptr || (json && profiles->Reader()->Headers() == nullptr)) {
    held = profiles->TakeMessages();
  }
  // Looked up before the printer exists: Begin would start the report, and the open-error document
  // could then no longer stand alone on the output.
  const ShownMessage* unopened =
      json ? Find(held, messages::kUnableToOpen + options.file) : nullptr;
  if (profiles->Reader() == nullptr || unopened != nullptr) {
    PrintShown(err, held);
    if (unopened != nullptr) {
      WriteOpenErrorJson(out, options.file, unopened->text, unopened->system_error);
    }
    return 1;
  }
  ProfilePrinter printer(options.format, out);
  const DumpRead read = DumpReader(*profiles->Reader(), options, printer, err);
  // The conversion's messages, as convert shows them; a dump that stopped
  // at LAST leaves the rest of the conversion undone.
  const ProfilesEnd end = read.at_end ? profiles->Finish() : profiles->FinishHere();
  // The failure is recognised by its text, so this has to be built just as the shown message is.
  // Messages taken early are searched before those of the end.
  const std::string unread_text = messages::kUnableToRead + options.file;
  const ShownMessage* unread = Find(held, unread_text);
  if (unread == nullptr) unread = Find(end.messages, unread_text);
  // Needs the final messages for the read error, hence after the finish; the report is closed
  // before those messages are printed.
  printer.End(unread != nullptr ? unread->system_error : 0);
  PrintShown(err, held);
  PrintShown(err, end.messages);
  // 0 needs all four: no reader problem, an end that was not cut, and no message either early or
  // at the end. Stopping at LAST is not a failure in itself.
  return read.sound && !end.cut && held.empty() && end.messages.empty() ? 0 : 1;
}

}  // namespace velmora::cli
