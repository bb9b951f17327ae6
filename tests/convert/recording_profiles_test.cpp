// Recordings converted in memory give exactly the profiles that convert
// writes, with its messages and counters, in bounded memory.
#include "convert/recording_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/messages.h"
#include "format/config_blocks.h"
#include "format/record_walk.h"
#include "platform/buffered_reader.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "platform/recording_prompt.h"
#include "recording_builder.h"
#include "test_support.h"

namespace velmora {
namespace {

using rec::Bytes;

// The converted file as read back: headers and records as they lie.
Bytes ReadBack(ProfileFileReader& reader) {
  Bytes out;
  // A recording that cannot be opened gives no headers, and then nothing is put before the
  // records.
  if (const ProfileHeaders* h = reader.Headers()) {
    out.insert(out.end(), h->a.begin(), h->a.end());
    out.insert(out.end(), h->b.begin(), h->b.end());
    out.insert(out.end(), h->c.begin(), h->c.end());
  }
  while (const ProfileRecordView* r = reader.Next()) {
    out.insert(out.end(), r->bytes.begin(), r->bytes.end());
  }
  return out;
}

TEST(RecordingProfiles, AreTheProfilesOfAnAppendingConvert) {
  MemoryFileSystem files;
  rec::Recording first = rec::MakeRecording(2, 3, 20, 0x21, 4);
  rec::BreakChecksum(first.records[1]);
  first.hardware.clear();  // a message, and still converted
  files.files["a.hbx"] = first.Assemble();
  files.files["b.hbx"] = rec::MakeRecording(2, 3, 20, 0x21, 3).Assemble();
  files.files["c.hbx"] = rec::MakeRecording(2, 3, 10, 0x21, 3).Assemble();  // refused
  const std::vector<std::string> names = {"a.hbx", "b.hbx", "c.hbx"};

  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "up");
    RecordingPrompt prompt;
    MemoryFileSystem converted = files;
    Converter converter(prompt, converted);
    converter.SetOptions({.DownOrientation = down, .AppendFiles = true});
    const BatchResult batch = converter.ConvertSelected(names);

    RecordingProfiles profiles(names, {true, down}, files);
    EXPECT_EQ(ReadBack(profiles.Reader()), converted.files["a.adp"]);
    EXPECT_TRUE(profiles.Reader().Problems().empty());
    const RecordingBatchResult result = profiles.Finish();
    std::vector<std::string> shown;
    for (const ShownMessage& m : result.messages) shown.push_back(m.text);
    EXPECT_EQ(shown, prompt.messages);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(result.measurement_count, batch.MeasurementCount);
    EXPECT_EQ(result.checksum_error_count, 1);
    EXPECT_EQ(result.files_converted, 3);
    EXPECT_TRUE(result.completed);
    EXPECT_TRUE(files.files.count("a.adp") == 0);  // nothing is written beside the recordings
  }
}

TEST(RecordingProfiles, StreamsALargeRecordingAndCanBeLeftEarly) {
  MemoryFileSystem files;
  // About 6 MiB of profiles: several times the pipe's buffer.
  files.files["big.hbx"] = rec::MakeRecording(2, 3, 20, 0x21, 20000).Assemble();
  {
    RecordingProfiles profiles({"big.hbx"}, {}, files);
    std::uint64_t count = 0;
    std::uint32_t last = 0;
    while (const ProfileRecordView* r = profiles.Reader().Next()) {
      last = r->measurement;
      ++count;
    }
    EXPECT_EQ(count, 20000u);
    // Measurements count from 0, so the last of 20000 is 19999.
    EXPECT_EQ(last, 19999u);
    EXPECT_TRUE(profiles.Finish().messages.empty());
  }
  // Left after one profile: the conversion stops instead of waiting.
  RecordingProfiles profiles({"big.hbx"}, {}, files);
  // Finish is not called and nothing more is read, so the end of the scope alone has to stop the
  // conversion; if it waited for room in the pipe, the test would hang.
  ASSERT_NE(profiles.Reader().Next(), nullptr);
}

// Requests a stop once a recording has handed out `after` bytes.
class StopAfterReading final : public FileSystemFilter {
 public:
  StopAfterReading(FileSystem& inner, std::size_t after, StopSignal& stop)
      : FileSystemFilter(inner), after_(after), stop_(stop) {}
  std::unique_ptr<ByteSource> OpenRead(const std::string& path, int& error) override {
    std::unique_ptr<ByteSource> source = Inner().OpenRead(path, error);
    return source ? std::make_unique<test::StopAfterBytes>(std::move(source), after_, stop_)
                  : nullptr;
  }

 private:
  std::size_t after_;
  StopSignal& stop_;
};

TEST(RecordingProfiles, TheCallersStopEndsAWalkThroughDamage) {
  // One profile, then megabytes that hold no record: the conversion writes
  // nothing while it walks them, and the reader waits.
  MemoryFileSystem files;
  rec::Recording r = rec::MakeRecording(2, 3, 20, 0x21, 1);
  r.records.push_back(Bytes(std::size_t{24} << 20, 0));
  files.files["long.hbx"] = r.Assemble();
  for (const bool stop_asked : {false, true}) {
    SCOPED_TRACE(stop_asked);
    StopSignal stop;
    StopAfterReading reading(files, stop_asked ? std::size_t{4} << 20 : SIZE_MAX, stop);
    RecordingProfiles profiles({"long.hbx"}, {true, false, &stop}, reading);
    std::size_t count = 0;
    while (profiles.Reader().Next() != nullptr) ++count;
    const RecordingBatchResult result = profiles.Finish();
    // Stopped, the conversion's output is discarded, never taken for whole;
    // whether its first profile reached the reader before the stop is a
    // matter of the threads' timing.
    EXPECT_EQ(result.completed, !stop_asked);
    if (stop_asked) {
      EXPECT_LE(count, 1u);
    } else {
      EXPECT_EQ(count, 1u);
    }
    EXPECT_EQ(profiles.Reader().ReadError() != 0, stop_asked);
  }
}

TEST(RecordingProfiles, FailuresReachTheReaderAndTheMessages) {
  MemoryFileSystem files;
  files.files["cut.hbx"] = rec::MakeRecording(2, 3, 20, 0x21, 50).Assemble();
  // Reading fails after the recording was opened, so the conversion has begun when it is cut off.
  files.faults.read_limit = 5000;
  RecordingProfiles failing({"cut.hbx"}, {}, files);
  while (failing.Reader().Next() != nullptr) {
  }
  // Next gives null both at a regular end and after a failure; ReadError tells them apart once the
  // loop is over.
  EXPECT_NE(failing.Reader().ReadError(), 0);  // a cut conversion is no whole file
  const RecordingBatchResult result = failing.Finish();
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, std::string(messages::kUnableToRead) + "cut.hbx");
  EXPECT_FALSE(result.completed);

  RecordingProfiles missing({"gone.hbx"}, {}, files);
  EXPECT_EQ(missing.Reader().Headers(), nullptr);
  EXPECT_EQ(missing.Reader().Next(), nullptr);
  // A file that cannot be opened is no read error: the reader simply has no headers and no
  // profiles, and only the message tells why.
  EXPECT_EQ(missing.Reader().ReadError(), 0);
  const RecordingBatchResult none = missing.Finish();
  ASSERT_EQ(none.messages.size(), 1u);
  EXPECT_EQ(none.messages[0].text, std::string(messages::kUnableToOpen) + "gone.hbx");
}

// Where a walk of the recording, as a scan walks it, finds checksum failures.
std::vector<std::uint64_t> WalkFailures(const Bytes& recording) {
  class Offsets final : public RecordHandler {
   public:
    bool OnRecord(const RecordView&) override { return true; }
    void OnChecksumFailure(std::uint64_t offset, std::uint8_t) override {
      offsets.push_back(offset);
    }
    std::vector<std::uint64_t> offsets;
  } failures;
  MemorySource source(recording);
  BufferedReader reader(source);
  const ConfigBlocks raw = ReadConfigBlocks(reader);
  RecordWalk(reader, {raw.SetupBeamCount(), raw.SetupCellCount(), true}, failures);
  return failures.offsets;
}

TEST(RecordingProfiles, TellWhereRecordsFailedTheirChecksumWithoutASecondWalk) {
  // Written: 0, 3 and 4; 1 and 2 fail before the second written profile,
  // garbage lies before 4 and 5 fails after the last.
  rec::Recording recording = rec::MakeRecording(2, 3, 20, 0x21, 6);
  for (const std::size_t broken : {1, 2, 5}) rec::BreakChecksum(recording.records[broken]);
  const Bytes garbage = rec::Garbage(300, 7);
  recording.records[4].insert(recording.records[4].begin(), garbage.begin(), garbage.end());
  MemoryFileSystem files;
  files.files["damaged.hbx"] = recording.Assemble();
  const std::vector<std::uint64_t> expected = WalkFailures(files.files["damaged.hbx"]);
  ASSERT_GE(expected.size(), 3u);

  RecordingOptions options;
  options.keep_failure_offsets = true;
  options.keep_failure_places = true;
  RecordingProfiles profiles({"damaged.hbx"}, options, files);
  std::size_t read = 0;
  while (profiles.Reader().Next() != nullptr) ++read;
  EXPECT_EQ(read, 3u);
  const RecordingBatchResult result = profiles.Finish();
  EXPECT_EQ(result.checksum_failure_offsets, expected);
  EXPECT_EQ(profiles.ChecksumFailures(), expected.size());
  // A run of failures before one profile is one place; the last one names
  // the place past the last profile.
  const std::vector<std::uint64_t> places = profiles.TakeFailurePlaces();
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.front(), 1u);
  EXPECT_EQ(places.back(), 3u);
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
  EXPECT_EQ(std::adjacent_find(places.begin(), places.end()), places.end());

  RecordingProfiles plain({"damaged.hbx"}, {}, files);
  const RecordingBatchResult none = plain.Finish();
  EXPECT_TRUE(none.checksum_failure_offsets.empty());
  EXPECT_TRUE(plain.TakeFailurePlaces().empty());
  EXPECT_EQ(none.checksum_error_count, result.checksum_error_count);
}

}  // namespace
}  // namespace velmora
