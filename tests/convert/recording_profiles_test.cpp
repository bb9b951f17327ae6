// Recordings converted in memory give exactly the profiles that convert
// writes, with its messages and counters, in bounded memory.
#include "convert/recording_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/messages.h"
#include "platform/memory_file_system.h"
#include "platform/recording_prompt.h"
#include "recording_builder.h"

namespace velmora {
namespace {

using rec::Bytes;

// The converted file as read back: headers and records as they lie.
Bytes ReadBack(ProfileFileReader& reader) {
  Bytes out;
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
    EXPECT_EQ(last, 19999u);
    EXPECT_TRUE(profiles.Finish().messages.empty());
  }
  // Left after one profile: the conversion stops instead of waiting.
  RecordingProfiles profiles({"big.hbx"}, {}, files);
  ASSERT_NE(profiles.Reader().Next(), nullptr);
}

TEST(RecordingProfiles, FailuresReachTheReaderAndTheMessages) {
  MemoryFileSystem files;
  files.files["cut.hbx"] = rec::MakeRecording(2, 3, 20, 0x21, 50).Assemble();
  files.faults.read_limit = 5000;
  RecordingProfiles failing({"cut.hbx"}, {}, files);
  while (failing.Reader().Next() != nullptr) {
  }
  EXPECT_NE(failing.Reader().ReadError(), 0);  // a cut conversion is no whole file
  const RecordingBatchResult result = failing.Finish();
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, std::string(messages::kUnableToRead) + "cut.hbx");
  EXPECT_FALSE(result.completed);

  RecordingProfiles missing({"gone.hbx"}, {}, files);
  EXPECT_EQ(missing.Reader().Headers(), nullptr);
  EXPECT_EQ(missing.Reader().Next(), nullptr);
  EXPECT_EQ(missing.Reader().ReadError(), 0);
  const RecordingBatchResult none = missing.Finish();
  ASSERT_EQ(none.messages.size(), 1u);
  EXPECT_EQ(none.messages[0].text, std::string(messages::kUnableToOpen) + "gone.hbx");
}

}  // namespace
}  // namespace velmora
