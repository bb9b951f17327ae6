// The batch command on real files: naming, the replace question, appending,
// the counters and texts it shows, and how each failure ends or skips.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "platform/prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

// The replace question is answered from `answers`, then Yes.
struct YesPrompt : RecordingPrompt {
  // Tests that need a No put it in `answers`; once those run out the answer is Yes, so a single
  // queued No declines the first question alone.
  YesPrompt() { otherwise = true; }
};

using rec::Bytes;
namespace fs = std::filesystem;

// An aggregate that the tests fill by position, so the field order is part of every call: {4, 3,
// 20, 1, false, false} is four profiles of three beams and 20 cells with the second one damaged.
// Reordering or inserting a field would silently change those recordings.
struct RecordingSpec {
  int profiles = 2;
  std::uint16_t beams = 3;
  std::uint16_t cells = 20;
  // -1 matches no index, since the profiles count from 0.
  int broken_profile = -1;  // index of a profile with a wrong checksum
  bool broken_60_byte_record = false;
  // Takes precedence over the profile fields: the recording is assembled before any profile is
  // built.
  bool only_short_records = false;
};

// Starts from a recording without profiles and adds its own, so that number, size and damage come
// from the spec.
Bytes MakeBytes(const RecordingSpec& s) {
  rec::Recording r = rec::MakeRecording(2, s.beams, s.cells, 0x21, 0);
  // The setup block is rebuilt from the same beams and cells as the profiles below, so the two
  // agree unless a test changes one of them.
  r.setup = rec::SetupBlock({s.beams, s.cells, rec::ToBcd(2026, 1, 1, 0, 0, 0), {}});
  if (s.only_short_records) {
    r.records = {rec::FixedRecord(0x30, 1), rec::FixedRecord(0x36, 2)};
    return r.Assemble();
  }
  for (int i = 0; i < s.profiles; ++i) {
    rec::ProfileSpec p;
    p.beams = s.beams;
    p.cells = s.cells;
    // The index becomes the minute, which lets a test tell from the output which source profile a
    // record came from. It has to stay below 60 to be a valid time.
    p.time = rec::ToBcd(2026, 1, 1, 0, i, 0);
    p.seed = static_cast<std::uint32_t>(i + 1);
    Bytes record = rec::ProfileRecord(p);
    // Damage comes after the record is complete; building it afterwards would give it a matching
    // checksum again.
    if (i == s.broken_profile) rec::BreakChecksum(record);
    r.records.push_back(record);
  }
  if (s.broken_60_byte_record) {
    Bytes record = rec::FixedRecord(0x31, 5);
    rec::BreakChecksum(record);
    // Goes between the first and second profile, so reading has to carry on past a damaged short
    // record. This needs at least one profile: with none, begin() + 1 lies outside the vector.
    r.records.insert(r.records.begin() + 1, record);
  }
  return r.Assemble();
}

// Little-endian: the bytes 04 00 00 00 give 4. Each byte is widened to unsigned before its shift,
// as a high byte shifted by 24 would not fit a signed int. The caller makes sure that i + 3 is
// inside the buffer.
std::uint32_t Get32(const Bytes& b, std::size_t i) {
  return static_cast<std::uint32_t>(b[i]) | (static_cast<std::uint32_t>(b[i + 1]) << 8) |
         (static_cast<std::uint32_t>(b[i + 2]) << 16) |
         (static_cast<std::uint32_t>(b[i + 3]) << 24);
}

// The profile numbers of the records from `from` on; the record length
// follows from each record's beam and cell bytes.
std::vector<std::uint32_t> ProfileNumbers(const Bytes& file, std::size_t from) {
  std::vector<std::uint32_t> numbers;
  std::size_t at = from;
  // 82 is a record without any cell data, 80 bytes before it and 2 after, so the bytes read below,
  // up to offset 32, are inside the file.
  while (at + 82 <= file.size()) {
    if (file[at] != 0xA5 || file[at + 1] != 0x10) {
      // ADD_FAILURE with a break, because the ASSERT macros return without a value and cannot be
      // used in a function that returns one. The numbers found so far still reach the caller's
      // comparison.
      ADD_FAILURE() << "no profile record at " << at;
      break;
    }
    numbers.push_back(Get32(file, at + 14));
    const std::size_t cells = file[at + 31] | (file[at + 32] << 8);
    // Four bytes for each cell of each beam: three beams of 20 cells give 80 + 240 + 2 = 322, the
    // record size the tests below use.
    at += 80 + 4 * std::size_t{file[at + 26]} * cells + 2;
  }
  // Catches both directions: leftover bytes leave `at` short of the end, and a last record that
  // was cut off carries it past the end. A file shorter than `from` fails here too.
  EXPECT_EQ(at, file.size()) << "trailing bytes";
  return numbers;
}

// Half open: Range(4, 6) is {4, 5}, and equal bounds give an empty list.
std::vector<std::uint32_t> Range(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = from; i < to; ++i) v.push_back(i);
  return v;
}

// The question word for word, with a carriage return between its two lines. Tests compare whole
// strings, so a change of wording in the converter has to be repeated here.
std::string Replace(const std::string& output) {
  return output + " already exists.\rDo you want to replace it?";
}

// Google Test builds a new fixture for each test, so directory, prompt and counters start fresh.
// Tests that loop over cases make their own local set for the same reason: outputs left by one
// case would raise replace questions in the next.
class BatchTest : public ::testing::Test {
 protected:
  std::string Add(const std::string& name, const RecordingSpec& shape) {
    return dir.Write(name, MakeBytes(shape));
  }
  std::string PathOf(const std::string& name) const { return (dir.path() / name).string(); }
  Bytes Output(const std::string& name) const { return test::ReadFileBytes(dir.path() / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir.path() / name); }

  test::TempDir dir;
  YesPrompt prompt;
  // Declared after `prompt`, from which it is constructed; members are initialised in declaration
  // order.
  Converter converter{prompt};
};

TEST(OutputNaming, FileTypeAndOutputPath) {
  struct Case {
    const char* path;
    int type;
    const char* output;
  };
  // Type and output name follow different rules. "run.hbx.bak" has type 3 because ".hbx" occurs
  // somewhere in it, yet only ".bak" is replaced, giving "run.hbx.adp". The search covers the
  // whole path, folders included, and ignores case.
  const Case cases[] = {
      {"C:\\data\\run1.HBX", 3, "C:\\data\\run1.adp"},
      {"/data/run1.HbX", 3, "/data/run1.adp"},
      {"C:\\old.hby\\run2.hbx", 3, "C:\\old.hby\\run2.adp"},
      {"old.hby/run2.hbx", 3, "old.hby/run2.adp"},
      {"run.hbz", 5, "run.adp"},
      {"run.hby", 2, "run.adp"},
      // Looked for anywhere, ".hbx" before ".hbz" before ".hby".
      {"x.hby.hbz", 5, "x.hby.adp"},
      {"x.hbz.hbx", 3, "x.hbz.adp"},
      {"run.hbx.bak", 3, "run.hbx.adp"},
      {"run.hbxz", 3, "run.adp"},
      {"run.adp", 0, "run.adp"},
      {"notes.txt", 0, "notes.adp"},
      {"noext", 0, "noext.adp"},
      {"/data/hbx", 0, "/data/hbx.adp"},
      // Only the last "." counts, wherever it is.
      {"/data/v1.2/run", 0, "/data/v1.adp"},
      {"", 0, ".adp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileTypeOf(c.path), c.type);
    EXPECT_EQ(OutputPathFor(c.path), c.output);
  }
}

// Each batch counts from zero, whatever the one before it converted.
TEST_F(BatchTest, NothingSelectedShowsZeroCounters) {
  // A first batch with three profiles, so that the zeros below show a reset and not just the
  // initial values.
  ASSERT_EQ(converter.ConvertSelected({Add("run.hbx", {3})}).FilesConverted, 1);
  // The messages are left as they are, so the check below that there are none covers the first
  // batch as well.
  prompt.questions.clear();

  const BatchResult batch = converter.ConvertSelected({});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(batch.MeasurementsText, "Measurements:  0");
  EXPECT_EQ(batch.ChecksumErrorsText, "Checksum errors:  0");
  EXPECT_EQ(batch.FilesConverted, 0);
  EXPECT_EQ(batch.MeasurementCount, 0u);
  EXPECT_EQ(batch.OutputPath, "");
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_TRUE(prompt.questions.empty());
}

// Each recording gets its own file; profile numbers and counters run on
// across the batch, and a damaged profile leaves a gap.
TEST_F(BatchTest, SeparateFilesContinueTheCounters) {
  for (const int checksum : {1, 0}) {
    SCOPED_TRACE(checksum ? "checksum control" : "no checksum control");
    test::TempDir here;
    YesPrompt p;
    Converter c(p);
    c.SetOptions({.ChecksumControl = checksum != 0});
    // Four profiles with number 1 damaged; the second recording has two good profiles and a
    // damaged short record. That makes two checksum errors, of which just one costs a profile.
    const std::string first = here.Write("first.hbx", MakeBytes({4, 3, 20, 1, false, false}));
    // The upper-case extension is recognised, and the rest of the name keeps its case in the
    // output.
    const std::string second = here.Write("SECOND.HBY", MakeBytes({2, 3, 20, -1, true, false}));

    const BatchResult batch = c.ConvertSelected({first, second});
    EXPECT_TRUE(batch.completed);

    const Bytes a = test::ReadFileBytes(here.path() / "first.adp");
    const Bytes b = test::ReadFileBytes(here.path() / "SECOND.adp");
    // Fatal checks, since the bytes are indexed next.
    ASSERT_GE(a.size(), 384u);
    ASSERT_GE(b.size(), 384u);
    EXPECT_EQ(a[0], 0x10);
    EXPECT_EQ(b[0], 0x10);
    if (checksum) {
      // The damaged profile uses up number 1 although it is not written, so the second file starts
      // at 4 and not at 3.
      EXPECT_EQ(ProfileNumbers(a, 384), (std::vector<std::uint32_t>{0, 2, 3}));
      EXPECT_EQ(ProfileNumbers(b, 384), (std::vector<std::uint32_t>{4, 5}));
      EXPECT_EQ(batch.ChecksumErrorsText, "Checksum errors:  2");
    } else {
      EXPECT_EQ(ProfileNumbers(a, 384), Range(0, 4));
      EXPECT_EQ(ProfileNumbers(b, 384), Range(4, 6));
      EXPECT_EQ(batch.ChecksumErrorsText, "Checksum errors:  0");
    }
    // The same with and without checksum control: a dropped profile still counts as a measurement,
    // so this is 4 + 2 and not the number of records written.
    EXPECT_EQ(batch.MeasurementsText, "Measurements:  6");
    EXPECT_EQ(batch.MeasurementCount, 6u);
    EXPECT_EQ(batch.FilesConverted, 2);
    EXPECT_EQ(batch.OutputPath, (here.path() / "SECOND.adp").string());
    EXPECT_EQ(batch.CurrentPath, second);
    EXPECT_TRUE(p.messages.empty());
    EXPECT_TRUE(p.questions.empty());
  }
}

// One file named after the first recording, its headers once, asked about
// once; a later recording's own output is neither asked about nor touched.
TEST_F(BatchTest, AppendingWritesOneFile) {
  converter.SetOptions({.AppendFiles = true});
  // The first recording converted names the file, not the first entry.
  const std::string notes = dir.Write("notes.txt", MakeBytes({2}));
  const std::string a = Add("a.hbx", {2});
  const std::string b = Add("b.hbx", {3});
  const std::string c = Add("c.hbz", {1, 4});  // four setup beams still give three
  // Both outputs exist beforehand with recognisable bytes: a.adp has to be asked about and
  // replaced, b.adp has to be left alone.
  dir.Write("a.adp", {1, 2, 3});
  dir.Write("b.adp", {4, 5, 6});

  const BatchResult batch = converter.ConvertSelected({notes, a, b, c});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.questions, std::vector<std::string>{Replace(PathOf("a.adp"))});
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"Invalid file type:\r" + notes});
  const Bytes out = Output("a.adp");
  // 384 bytes of headers and 2 + 3 + 1 records of 322 bytes, 2316 in all. A second set of headers
  // would add another 384.
  ASSERT_EQ(out.size(), 384u + 6 * 322);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(ProfileNumbers(out, 384), Range(0, 6));
  // One set of headers, the block ids at 0, 64 and 128; B at 24 and C at
  // 128 + 18 are those of the first recording.
  EXPECT_EQ((Bytes{out[0], out[64], out[128], out[24], out[128 + 18]}),
            (Bytes{0x10, 0x11, 0x12, 3, 20}));
  // Each record: three beams (byte 26, the four of c included), 20 cells
  // (31), and the minute of its profile (22): a's 0 and 1, b's 0 to 2, c's 0.
  const std::uint8_t minutes[] = {0, 1, 0, 1, 2, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = 384 + 322 * i;
    EXPECT_EQ((Bytes{out[at], out[at + 1], out[at + 22], out[at + 26], out[at + 31]}),
              (Bytes{0xA5, 0x10, minutes[i], 3, 20}))
        << "record " << i;
  }
  EXPECT_EQ(Output("b.adp"), (Bytes{4, 5, 6}));
  EXPECT_FALSE(Exists("c.adp"));
  // Counts the recordings that went into the file, not the files written; the refused notes.txt is
  // not among them.
  EXPECT_EQ(batch.FilesConverted, 3);
  EXPECT_EQ(batch.OutputPath, PathOf("a.adp"));
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  6");
}

// A recording of other beams or cells is refused; a later matching one is
// still compared with the first and appended.
TEST_F(BatchTest, AppendingRefusesOtherCounts) {
  struct Case {
    const char* name;
    std::uint16_t beams, cells;
  };
  // Each case differs from the first recording's 3 beams and 25 cells in one count alone, so each
  // comparison is tested by itself.
  for (const Case& m : {Case{"other cells", 3, 20}, Case{"other beams", 2, 25}}) {
    SCOPED_TRACE(m.name);
    test::TempDir here;
    YesPrompt p;
    Converter c(p);
    c.SetOptions({.AppendFiles = true});
    const std::string first = here.Write("first.hbx", MakeBytes({2, 3, 25}));
    const std::string other = here.Write("other.hbx", MakeBytes({3, m.beams, m.cells}));
    const std::string third = here.Write("third.hbx", MakeBytes({1, 3, 25}));

    const BatchResult batch = c.ConvertSelected({first, other, third});
    EXPECT_TRUE(batch.completed);

    EXPECT_EQ(p.messages,
              std::vector<std::string>{"Unable to append file.\rNumber of cells or beams differ."});
    const Bytes out = test::ReadFileBytes(here.path() / "first.adp");
    // With 25 cells a record is 80 + 300 + 2 = 382 bytes, so two profiles of the first and one of
    // the third give 384 + 1146 = 1530.
    EXPECT_EQ(out.size(), 384u + 3 * (80 + 4 * 3 * 25 + 2));
    // The refused recording's three profiles take no numbers: the third recording's profile is
    // number 2.
    EXPECT_EQ(ProfileNumbers(out, 384), Range(0, 3));
    // The refused recording is included in this count, though not in the measurements.
    EXPECT_EQ(batch.FilesConverted, 3);
    EXPECT_EQ(batch.LastCells, 25);
    EXPECT_EQ(batch.LastBeams, 3);
    EXPECT_EQ(batch.MeasurementsText, "Measurements:  3");
  }
}

TEST_F(BatchTest, AppendingAfterARecordingWithoutProfilesWritesNoHeaders) {
  converter.SetOptions({.AppendFiles = true});
  RecordingSpec empty;
  // Has to match the second recording's 25 cells, or that one would be refused for differing
  // counts instead of appended.
  empty.cells = 25;
  empty.only_short_records = true;
  const std::string first = Add("first.hbx", empty);
  const std::string second = Add("second.hbx", {2, 3, 25});

  const BatchResult batch = converter.ConvertSelected({first, second});
  EXPECT_TRUE(batch.completed);

  const Bytes out = Output("first.adp");
  // Two records of 382 bytes and nothing in front of them, which is why the numbers are read from
  // offset 0 here and not from 384.
  ASSERT_EQ(out.size(), 2u * 382);
  EXPECT_EQ(ProfileNumbers(out, 0), Range(0, 2));
  EXPECT_FALSE(Exists("second.adp"));
  EXPECT_TRUE(prompt.messages.empty());
}

// No ends the whole batch, which gives no texts: the labels keep what the
// last batch showed.
TEST_F(BatchTest, DecliningToReplaceEndsTheBatch) {
  struct Case {
    const char* name;
    int existing;  // which of the three outputs exists already
    int converted;
  };
  for (const Case& k : {Case{"first output exists", 0, 0}, Case{"second output exists", 1, 1}}) {
    SCOPED_TRACE(k.name);
    test::TempDir here;
    YesPrompt p;
    // One No, then Yes: had the batch gone on to the next entry, nothing would have stopped it
    // from writing r2.adp, so its absence shows that the batch ended.
    p.answers = {false};
    Converter c(p);
    std::vector<std::string> inputs;
    for (const char* name : {"r0.hbx", "r1.hbx", "r2.hbx"})
      inputs.push_back(here.Write(name, MakeBytes({2})));
    const std::string existing = "r" + std::to_string(k.existing) + ".adp";
    here.Write(existing, {7, 7});

    const BatchResult batch = c.ConvertSelected(inputs);
    EXPECT_FALSE(batch.completed);

    EXPECT_EQ(p.questions, std::vector<std::string>{Replace((here.path() / existing).string())});
    EXPECT_TRUE(p.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(here.path() / existing), (Bytes{7, 7}));
    // True in both cases for different reasons: in the first it is the old file that was kept, in
    // the second the output converted before the question came.
    EXPECT_EQ(fs::exists(here.path() / "r0.adp"), true);
    EXPECT_EQ(fs::exists(here.path() / "r1.adp"), k.existing == 1);
    EXPECT_FALSE(fs::exists(here.path() / "r2.adp"));
    EXPECT_EQ(batch.FilesConverted, k.converted);
    // Unlike the texts, the plain counters are filled in for a declined batch: two profiles for
    // each recording finished before the No.
    EXPECT_EQ(batch.MeasurementCount, 2u * static_cast<unsigned>(k.converted));
    EXPECT_EQ(batch.MeasurementsText, "");
    EXPECT_EQ(batch.ChecksumErrorsText, "");
  }
}

TEST_F(BatchTest, ReplacingAnExistingOutput) {
  const std::string input = Add("run.hbx", {3});
  // Longer than the new output of 384 + 3 * 322 = 1350 bytes, so a tail left over from the old
  // file would show in the size.
  dir.Write("run.adp", Bytes(5000, 0xEE));

  const BatchResult batch = converter.ConvertSelected({input});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.questions, std::vector<std::string>{Replace(PathOf("run.adp"))});
  const Bytes out = Output("run.adp");
  EXPECT_EQ(out.size(), 384u + 3 * 322);
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  3");
}

TEST_F(BatchTest, UnreadableRecordingEndsTheBatch) {
  const std::string first = Add("first.hbx", {2});
  const std::string missing = PathOf("missing.hbx");
  const std::string third = Add("third.hbx", {3});

  const BatchResult batch = converter.ConvertSelected({first, missing, third});
  // A failure that ends the batch still counts as completed and gives its texts, in contrast to a
  // declined question.
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to open:\r" + missing});
  EXPECT_EQ(Output("first.adp").size(), 384u + 2 * 322);
  EXPECT_FALSE(Exists("missing.adp"));
  EXPECT_FALSE(Exists("third.adp"));
  EXPECT_EQ(batch.FilesConverted, 1);
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  2");
  EXPECT_EQ(batch.ChecksumErrorsText, "Checksum errors:  0");
  EXPECT_EQ(batch.OutputPath, PathOf("first.adp"));
}

TEST_F(BatchTest, OutputThatCannotBeCreatedEndsTheBatch) {
  const std::string first = Add("first.hbx", {2});
  const std::string second = Add("second.hbx", {2});
  // A folder of the output's name passes for an existing output, so the question comes first;
  // after the Yes the output cannot be put there.
  fs::create_directory(dir.path() / "first.adp");

  const BatchResult batch = converter.ConvertSelected({first, second});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.questions, std::vector<std::string>{Replace(PathOf("first.adp"))});
  // Names the output, where an unreadable recording is reported under the input's path with the
  // same text.
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to open:\r" + PathOf("first.adp")});
  EXPECT_TRUE(fs::is_directory(dir.path() / "first.adp"));
  EXPECT_FALSE(Exists("second.adp"));
  EXPECT_EQ(batch.FilesConverted, 0);
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  0");
}

TEST_F(BatchTest, EntriesWithoutARecordingExtensionAreSkipped) {
  const std::string notes = dir.Write("notes.txt", MakeBytes({2}));
  const std::string ghost = PathOf("ghost.dat");  // not even there: the type is tested first
  const std::string run = Add("run.hby", {2});

  // The valid entry comes last, to show that the refused ones do not end the batch.
  const BatchResult batch = converter.ConvertSelected({notes, ghost, run});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.messages, (std::vector<std::string>{"Invalid file type:\r" + notes,
                                                       "Invalid file type:\r" + ghost}));
  EXPECT_FALSE(Exists("notes.adp"));
  EXPECT_EQ(Output("run.adp").size(), 384u + 2 * 322);
  EXPECT_EQ(batch.FilesConverted, 1);
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  2");
}

// After 64 recordings the batch ends: later entries are neither converted
// nor reported.
TEST_F(BatchTest, AtMost64RecordingsPerBatch) {
  // The refused entry in front does not use up one of the 64 places: r0 to r63 are all converted.
  std::vector<std::string> selected = {PathOf("first.txt")};
  for (int i = 0; i < 65; ++i) selected.push_back(Add("r" + std::to_string(i) + ".hbx", {1, 1, 1}));
  // Both entries after the limit would give a message if they were looked at, so the single
  // message expected below proves that they are not.
  selected.push_back(PathOf("last.txt"));
  selected.push_back(PathOf("missing.hbx"));

  const BatchResult batch = converter.ConvertSelected(selected);
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.messages,
            std::vector<std::string>{"Invalid file type:\r" + PathOf("first.txt")});
  EXPECT_EQ(batch.FilesConverted, 64);
  EXPECT_TRUE(Exists("r63.adp"));
  EXPECT_FALSE(Exists("r64.adp"));
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  64");
  EXPECT_EQ(batch.OutputPath, PathOf("r63.adp"));
}

// A recording whose output name is itself is never opened for writing: it
// is reported and skipped, and the batch goes on.
TEST_F(BatchTest, OutputNamingTheInputIsSkipped) {
  const Bytes recording = MakeBytes({2});
  // ".hbx" inside the name makes it a recording, and replacing the last extension, already ".adp",
  // gives the same name back.
  const std::string self = dir.Write("x.hbx.adp", recording);
  const std::string linked = dir.Write("linked.hbx", recording);
  // Here the names differ but lead to one file, through a symbolic link and then through a hard
  // link, so comparing paths as text would miss both.
  fs::create_symlink(dir.path() / "linked.hbx", dir.path() / "linked.adp");
  const std::string hard = dir.Write("hard.hbx", recording);
  fs::create_hard_link(dir.path() / "hard.hbx", dir.path() / "hard.adp");
  const std::string after = Add("after.hbx", {3});

  const BatchResult batch = converter.ConvertSelected({self, linked, hard, after});
  EXPECT_TRUE(batch.completed);

  const std::string same = "Input and output are the same file:\r";
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{same + self, same + linked, same + hard}));
  // All three outputs exist, yet no question is asked: the same-file test comes before the replace
  // question.
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(test::ReadFileBytes(self), recording);
  EXPECT_EQ(test::ReadFileBytes(linked), recording);
  EXPECT_EQ(test::ReadFileBytes(hard), recording);
  EXPECT_EQ(Output("after.adp").size(), 384u + 3 * 322);
  EXPECT_EQ(batch.FilesConverted, 1);
  EXPECT_EQ(batch.MeasurementsText, "Measurements:  3");
}

// The appended output replaces its name only at the end: an entry that is
// the file of that name would be replaced by it, and is skipped.
TEST_F(BatchTest, AppendingSkipsAnEntryThatIsTheOutputsName) {
  converter.SetOptions({.AppendFiles = true});
  const std::string first = Add("first.hbx", {2});
  // A valid recording of its own, so that the alias would convert if it were not skipped, and
  // would add a sixth profile to the output.
  const Bytes old_output = MakeBytes({1});
  dir.Write("first.adp", old_output);
  // The alias's own output name would be alias.adp; it has to be compared with first.adp, the file
  // being appended to.
  fs::create_symlink(dir.path() / "first.adp", dir.path() / "alias.hbx");
  const std::string alias = PathOf("alias.hbx");
  const std::string third = Add("third.hbx", {3});

  const BatchResult batch = converter.ConvertSelected({first, alias, third});
  EXPECT_TRUE(batch.completed);

  EXPECT_EQ(prompt.questions, std::vector<std::string>{Replace(PathOf("first.adp"))});
  EXPECT_EQ(prompt.messages,
            std::vector<std::string>{"Input and output are the same file:\r" + alias});
  const Bytes out = Output("first.adp");
  EXPECT_EQ(out.size(), 384u + 5 * 322);
  // Two profiles of the first and three of the third, numbered without a gap: the skipped entry
  // takes no number.
  EXPECT_EQ(ProfileNumbers(out, 384), Range(0, 5));
  EXPECT_EQ(batch.FilesConverted, 2);
}

}  // namespace
}  // namespace velmora
