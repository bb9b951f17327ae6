// A path opens as a recording when convert would take it for one, and as a
// converted file otherwise; either way the caller gets a reader, messages
// and an end it can report.
#include "convert/open_profiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/messages.h"
#include "platform/memory_file_system.h"
#include "recording_builder.h"

namespace velmora {
namespace {

struct Read {
  std::size_t profiles = 0;
  std::uint64_t problems = 0;
};

Read ReadAll(ProfileFileReader& reader) {
  Read read;
  while (reader.Next() != nullptr) ++read.profiles;
  read.problems = reader.ProblemCount();
  return read;
}

TEST(OpenProfiles, TakesForARecordingWhatConvertTakesForOne) {
  // The same recording under each name: read as a recording it gives its
  // profiles, read as a converted file it is damage. A name that would be
  // its own output is one convert refuses, so it is a converted file.
  const rec::Bytes recording = rec::MakeRecording(2, 3, 20, 0x21, 5).Assemble();
  enum Kind { kRecording, kConvertedFile };
  const struct {
    const char* path;
    Kind kind;
  } cases[] = {
      {"run.hbx", kRecording},         {"RUN.HBZ", kRecording},
      {"data/run.HbY", kRecording},    {"run.hbx.bak", kRecording},
      {"x.hby.adp", kConvertedFile},   {"old.hbx/run.adp", kConvertedFile},
      {"old.hbx/run.bak", kRecording}, {"run.adp", kConvertedFile},
      {"run.hb", kConvertedFile},      {"hbx", kConvertedFile},
      {"run_hbx.adp", kConvertedFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsRecordingPath(c.path), c.kind != kConvertedFile);
    MemoryFileSystem files;
    files.files[c.path] = recording;
    const std::unique_ptr<OpenedProfiles> profiles = OpenProfiles(c.path, {}, files);
    ASSERT_NE(profiles->Reader(), nullptr);
    EXPECT_EQ(profiles->IsRecording(), c.kind != kConvertedFile);
    const Read read = ReadAll(*profiles->Reader());
    const ProfilesEnd end = profiles->Finish();
    EXPECT_FALSE(end.cut);
    std::vector<std::string> shown;
    for (const ShownMessage& m : end.messages) shown.push_back(m.text);
    switch (c.kind) {
      case kRecording:
        EXPECT_EQ(read.profiles, 5u);
        EXPECT_EQ(read.problems, 0u);
        EXPECT_TRUE(shown.empty());
        break;
      case kConvertedFile:
        EXPECT_GT(read.problems, 0u);
        EXPECT_EQ(profiles->Size(), recording.size());
        EXPECT_TRUE(shown.empty());
        break;
    }
  }
}

TEST(OpenProfiles, ReportsWhatCouldNotBeOpenedOrRead) {
  MemoryFileSystem files;
  files.files["cut.adp"] = rec::Bytes(20000, 0);
  files.files["cut.hbx"] = rec::MakeRecording(2, 3, 20, 0x21, 50).Assemble();
  files.faults.read_limit = 5000;

  const std::unique_ptr<OpenedProfiles> missing = OpenProfiles("gone.adp", {}, files);
  EXPECT_EQ(missing->Reader(), nullptr);
  const std::vector<ShownMessage> unopened = missing->TakeMessages();
  ASSERT_EQ(unopened.size(), 1u);
  EXPECT_EQ(unopened[0].text, std::string(messages::kUnableToOpen) + "gone.adp");
  EXPECT_TRUE(unopened[0].failure);
  EXPECT_EQ(unopened[0].system_error, ENOENT);

  // A failed read of a converted file: reported where reading stopped too.
  for (const bool here : {false, true}) {
    const std::unique_ptr<OpenedProfiles> file = OpenProfiles("cut.adp", {}, files);
    ReadAll(*file->Reader());
    const ProfilesEnd end = here ? file->FinishHere() : file->Finish();
    EXPECT_TRUE(end.cut);
    ASSERT_EQ(end.messages.size(), 1u);
    EXPECT_EQ(end.messages[0].text, std::string(messages::kUnableToRead) + "cut.adp");
    EXPECT_EQ(end.messages[0].system_error, EIO);
  }

  // A recording's conversion says itself why it ended early.
  const std::unique_ptr<OpenedProfiles> recording = OpenProfiles("cut.hbx", {}, files);
  const ProfilesEnd end = recording->Finish();
  EXPECT_TRUE(end.cut);
  ASSERT_EQ(end.messages.size(), 1u);
  EXPECT_EQ(end.messages[0].text, std::string(messages::kUnableToRead) + "cut.hbx");

  const std::unique_ptr<OpenedProfiles> gone = OpenProfiles("gone.hbx", {}, files);
  ASSERT_NE(gone->Reader(), nullptr);
  EXPECT_EQ(gone->Reader()->Next(), nullptr);
  const ProfilesEnd none = gone->Finish();
  ASSERT_EQ(none.messages.size(), 1u);
  EXPECT_EQ(none.messages[0].text, std::string(messages::kUnableToOpen) + "gone.hbx");
}

TEST(OpenProfiles, ARecordingLeftEarlyIsNotCut) {
  MemoryFileSystem files;
  rec::Recording recording = rec::MakeRecording(2, 3, 20, 0x21, 3000);
  recording.hardware.clear();  // a block message before the first profile
  files.files["big.hbx"] = recording.Assemble();
  const std::unique_ptr<OpenedProfiles> profiles = OpenProfiles("big.hbx", {}, files);
  ASSERT_NE(profiles->Reader()->Next(), nullptr);
  const ProfilesEnd end = profiles->FinishHere();
  EXPECT_FALSE(end.cut);
  EXPECT_EQ(end.messages.size(), 1u);
}

}  // namespace
}  // namespace velmora
