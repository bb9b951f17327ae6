// Starting with files on the command line: they reach the list exactly as
// a choice in the file dialog does, and help and version need no window.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "app_fixture.h"

namespace velmora::app::test {
namespace {

using Action = StartArguments::Action;

TEST(StartArgumentsTest, OptionsAndFiles) {
  const struct {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> files;
  } cases[] = {
      {{}, Action::kRun, {}},
      {{"b.hbx", "a.hby"}, Action::kRun, {"b.hbx", "a.hby"}},
      {{"--help"}, Action::kHelp, {}},
      {{"a.hbx", "-h"}, Action::kHelp, {}},
      {{"--version"}, Action::kVersion, {}},
      // Qt's options are still on the command line when help is looked for.
      {{"-platform", "offscreen", "--help"}, Action::kHelp, {}},
      {{"--bogus", "a.hbx"}, Action::kUsageError, {"a.hbx"}},
      {{"--", "--help", "-x.hbx"}, Action::kRun, {"--help", "-x.hbx"}},
      {{"-"}, Action::kRun, {"-"}},
  };
  for (const auto& c : cases) {
    const StartArguments parsed = ParseStartArguments(c.args);
    EXPECT_EQ(parsed.action, c.action) << ::testing::PrintToString(c.args);
    if (c.action == Action::kRun || c.action == Action::kUsageError) {
      EXPECT_EQ(parsed.files, c.files) << ::testing::PrintToString(c.args);
    }
    EXPECT_EQ(parsed.error.empty(), c.action != Action::kUsageError);
  }
  EXPECT_EQ(ParseStartArguments({"--bogus"}).error, "unknown option: --bogus");
}

TEST(StartArgumentsTest, VersionIsTheProjectVersionAndHelpNamesTheOptions) {
  EXPECT_EQ(StartVersionText(), std::string("velmora ") + VELMORA_VERSION + "\n");
  const std::string help = StartHelpText("velmora");
  EXPECT_EQ(help.rfind("Usage: velmora [OPTION]... [FILE]...\n", 0), 0u);
  for (const char* option : {"--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// The dialog as the application builds it: the command line's files first,
// a scripted file dialog after them.
class StartupTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& files) {
    startup_ = std::make_unique<StartupFilePicker>(files, later);
    dialog_ = std::make_unique<ConverterDialog>(prompt, *startup_);
    if (startup_->Pending()) dialog_->AddFiles();
  }
  FileListCtrl& List() { return *dialog_->FileList(); }
  std::string Write(const std::string& name, int minute) {
    return dir.Write(name, RecordingBytes(minute, 1));
  }

  velmora::test::TempDir dir;
  ScriptedPrompt prompt;
  ScriptedPicker later;
  std::unique_ptr<StartupFilePicker> startup_;
  std::unique_ptr<ConverterDialog> dialog_;
};

TEST_F(StartupTest, FilesAreListedSortedAndSelectedLikeAddFiles) {
  const std::string late = Write("late.hbx", 30);
  const std::string early = Write("early.hbz", 0);
  // A relative name becomes the absolute path the file dialog would return.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  Start({"./late.hbx", early});
  std::filesystem::current_path(before);

  EXPECT_EQ(List().Paths(), (std::vector<std::string>{early, late}));
  EXPECT_EQ(List().SelectedPaths(), List().Paths());
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_EQ(later.calls, 0);

  // The next "Add files..." is the file dialog's again.
  const std::string middle = Write("middle.hby", 10);
  later.Choose({middle});
  dialog_->AddFiles();
  EXPECT_EQ(later.calls, 1);
  EXPECT_EQ(List().Paths(), (std::vector<std::string>{early, middle, late}));
}

TEST_F(StartupTest, NoFileStartsWithTheEmptyList) {
  Start({});
  EXPECT_EQ(List().topLevelItemCount(), 0);
  EXPECT_EQ(later.calls, 0);
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(StartupTest, TheLimitAndTheMessagesAreThoseOfAddFiles) {
  // Seventy long names, one given twice: the first 64 given, oldest first,
  // and the other six named.
  std::vector<std::string> files;
  for (int i = 0; i < 70; ++i) {
    files.push_back(Write("long-recording-name-of-station-" + std::to_string(i) + ".hbx", 70 - i));
  }
  std::vector<std::string> given = files;
  given.insert(given.begin() + 1, files.front());
  Start(given);
  std::vector<std::string> expected(files.begin(), files.begin() + 64);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(List().Paths(), expected);
  EXPECT_EQ(List().SelectedPaths(), expected);
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"64 recordings at most: 6 were not added"});
  ASSERT_EQ(prompt.details.size(), 1u);
  EXPECT_EQ(prompt.details.front().rfind(files[64], 0), 0u);
}

TEST_F(StartupTest, AMissingFileIsReportedBySortAndKept) {
  const std::string missing = (dir.path() / "gone.hbx").string();
  const std::string good = Write("good.hbx", 0);
  Start({missing, good});
  EXPECT_EQ(List().topLevelItemCount(), 2);
  ASSERT_FALSE(prompt.messages.empty());
  for (const std::string& m : prompt.messages) EXPECT_EQ(m, "Unable to open:\r" + missing);
}

}  // namespace
}  // namespace velmora::app::test
