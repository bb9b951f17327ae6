// Convert from the dialog: the options, the replace question, appending, the
// labels, the wait cursor and progress window, and the same bytes as the
// command-line tool.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_fixture.h"

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;

// Drives the dialog the way a user would and reads the outcome back from its widgets, the files in
// the test's folder and the scripted prompt. AddPaths leaves the new entries selected, so most
// tests go straight from adding to Convert without a selecting step.
class ConvertTest : public DialogTest {
 protected:
  // Looks the label up again by its object name, so a renamed widget shows up here and not at
  // compile time.
  QString Label(const char* name) { return Find<QLabel>(name)->text(); }
  // A click runs the connected slot before it returns, so files and labels can be checked on the
  // next line without waiting.
  void Convert() { Find<QPushButton>("convertButton")->click(); }
  // Takes the stem without its extension: "a" stands for the output of a.hbx as well as a.hby. It
  // matches recordings lying directly in the test's folder; tests with subfolders build their own
  // names.
  std::string Output(const std::string& stem) { return (dir.path() / (stem + ".adp")).string(); }
};

TEST_F(ConvertTest, ConvertsTheSelectionTopToBottomAndShowsTheResults) {
  const std::string second = Write("second.hbx", 60, 4);
  const std::string first = Write("first.hbx", 0, 3);
  // Added in reverse on purpose. If the batch followed the order of adding, first.adp would be the
  // last output and the path label below would name it.
  dialog.AddPaths({second, first});
  Convert();
  EXPECT_TRUE(fs::exists(Output("first")));
  EXPECT_TRUE(fs::exists(Output("second")));
  // The labels show the batch's last output and its counters.
  EXPECT_EQ(Label("outputPathLabel").toStdString(), Output("second"));
  // The counter sums the batch: 3 measurements from first.hbx and 4 from second.hbx give 7.
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  7"));
  EXPECT_EQ(Label("checksumErrorsLabel"), QStringLiteral("Checksum errors:  0"));
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_TRUE(prompt.questions.empty());
}

// A name that is not UTF-8, from the command line and dropped: listed with
// U+FFFD, converted under its own bytes as a plain name would be.
TEST_F(ConvertTest, ANameThatIsNotUtf8IsConvertedEndToEnd) {
  // The reference output comes from a recording with the same content as the two below, so any
  // difference can stem from the name alone.
  const std::string plain = Write("plain.hbx", 0);
  dialog.AddPaths({plain});
  Convert();
  const std::string expected = velmora::test::ReadFileText(Output("plain"));
  // Without this, an empty reference would match an empty output further down and prove nothing.
  ASSERT_FALSE(expected.empty());

  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "command line");
    // The byte 0xff occurs nowhere in UTF-8, and 0xe9 opens a three-byte sequence that 0xff
    // breaks. The two stems differ, so the second round meets no output left by the first and no
    // replace question.
    const std::string stem = dropped ? "drop-\xff" : "run-\xe9\xff";
    const std::string path = Write(stem + ".hbx", 0);
    List()->clear();
    if (dropped) {
      ShowDialog();
      QMimeData mime;
      // The URL is built from percent-encoded bytes, with 0xff becoming %FF and slashes kept.
      // Going through a QString path would replace the invalid byte before the list ever saw it.
      mime.setUrls(
          {QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"))});
      const QPoint at = List()->viewport()->rect().center();
      // The events go to the viewport, where an item view receives its drags, and in the window
      // system's order: enter, then drop. sendEvent is synchronous, so the mime data on the stack
      // outlives both.
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(List()->viewport(), &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(List()->viewport(), &drop);
    } else {
      dialog.AddPaths({path});
    }
    // The stored path must keep the exact bytes; the replacement character checked next belongs to
    // the displayed text. Converting from the displayed text would look for a file that does not
    // exist.
    ASSERT_EQ(List()->Paths(), std::vector<std::string>{path});
    EXPECT_TRUE(List()->topLevelItem(0)->text(0).contains(QChar(0xfffd)));
    Convert();
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(velmora::test::ReadFileText(Output(stem)), expected);
  }
}

TEST_F(ConvertTest, NoSelectionShowsZeroCountersAndConvertsNothing) {
  dialog.AddPaths({Write("run.hbx", 0)});
  // The entry stays in the list, merely unselected. This differs from an empty list, for which
  // converting gives a message.
  List()->clearSelection();
  Convert();
  EXPECT_FALSE(fs::exists(Output("run")));
  EXPECT_EQ(Label("outputPathLabel"), QString());
  // A batch with nothing in it still finishes, so the counters read zero. Blank labels are the
  // sign of a batch ended by No.
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  0"));
  EXPECT_EQ(Label("checksumErrorsLabel"), QStringLiteral("Checksum errors:  0"));
}

TEST_F(ConvertTest, ReplaceYesOverwritesAndNoEndsTheBatchWithEmptyLabels) {
  const std::string run = Write("run.hbx", 0, 3);
  dialog.AddPaths({run});
  Convert();
  const std::string converted = velmora::test::ReadFileText(Output("run"));
  ASSERT_FALSE(converted.empty());
  ASSERT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  3"));

  // Yes: replaced by the new conversion.
  dir.Write("run.hbx", RecordingBytes(0, 5, 1));
  prompt.answers = {true};
  Convert();
  // Comparing the whole vector also shows that the first Convert, which found no output in its
  // way, asked nothing.
  ASSERT_EQ(prompt.questions, std::vector<std::string>{
                                  Output("run") + " already exists.\rDo you want to replace it?"});
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  5"));
  EXPECT_EQ(Label("checksumErrorsLabel"), QStringLiteral("Checksum errors:  1"));
  const std::string replaced = velmora::test::ReadFileText(Output("run"));
  // Makes sure the two conversions differ, as 3 and 5 measurements should. The check after No
  // relies on it to tell a kept file from a rewritten one.
  EXPECT_NE(replaced, converted);

  // No: the file stays; the labels, cleared when Convert started, do not
  // pass the last batch off as this one.
  dir.Write("run.hbx", RecordingBytes(0, 2));
  prompt.answers = {false};
  Convert();
  // The questions pile up over the test: one from the Yes round and one from this round.
  EXPECT_EQ(prompt.questions.size(), 2u);
  EXPECT_EQ(velmora::test::ReadFileText(Output("run")), replaced);
  for (const char* name : {"outputPathLabel", "measurementsLabel", "checksumErrorsLabel"}) {
    EXPECT_EQ(Label(name), QString()) << name;
  }
}

// Twenty outputs that exist: "Yes to all" answers the rest of the batch,
// and only this batch; "No to all" ends it as No does.
TEST_F(ConvertTest, YesToAllAndNoToAllAnswerTheRestOfTheBatch) {
  // Stems run from r10 to r29, two digits throughout, so the order by name is the order by number
  // and the script's first answer belongs to r10.
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    const std::string stem = "r" + std::to_string(10 + i);
    paths.push_back(Write(stem + ".hbx", i, 1));
    std::ofstream(Output(stem)) << "old";
  }
  // The answers are used up in list order. Yes then Yes to all: r10 and r11 are asked, the other
  // 18 follow unasked, so 2 questions and 20 files. Yes then No to all: r10 is replaced and r11
  // ends the batch, so 2 and 1. A plain No ends it at r10, so 1 and 0.
  const struct {
    std::deque<Answer> answers;
    int asked;
    int replaced;
  } cases[] = {
      {{Answer::kYes, Answer::kYesToAll}, 2, 20},
      {{Answer::kYes, Answer::kNoToAll}, 2, 1},
      {{Answer::kNo}, 1, 0},
  };
  for (const auto& c : cases) {
    // Puts the marker back before each case, or files replaced in an earlier case would be counted
    // again. A "Yes to all" outliving its batch would show in the second case as too few
    // questions.
    for (int i = 0; i < 20; ++i) std::ofstream(Output("r" + std::to_string(10 + i))) << "old";
    prompt.to_all = c.answers;
    prompt.to_all_asked = 0;
    dialog.AddPaths(paths);
    Convert();
    EXPECT_EQ(prompt.to_all_asked, c.asked);
    int replaced = 0;
    for (int i = 0; i < 20; ++i) {
      // The comparison adds 1 for a file whose content is no longer the marker.
      replaced += velmora::test::ReadFileText(Output("r" + std::to_string(10 + i))) != "old";
    }
    EXPECT_EQ(replaced, c.replaced);
  }
}

// An output that cannot be written: the label names no file, as none was
// written. A read-only folder (which does not stop root) gives the
// system's reason; an output's name longer than a name may be fails at
// the commit.
TEST_F(ConvertTest, AnOutputThatCannotBeCreatedIsNotNamed) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    bool read_only;
  } cases[] = {{"run", true}, {nullptr, false}};
  for (const auto& c : cases) {
    if (c.read_only && root) continue;
    const std::string folder_name = c.read_only ? "locked" : "long";
    fs::create_directories(dir.path() / folder_name);
    // "NAME.hbx.x" (255 bytes) converts into "NAME.hbx.adp" (257).
    const std::string stem = c.name != nullptr ? c.name : std::string(249, 'n') + ".hbx";
    // The long input is 249 + 4 + 2 = 255 bytes, the usual limit for a name on Linux, so it can be
    // created. Its output drops ".x" and gains ".adp", which goes past that limit.
    const std::string path =
        Write(folder_name + "/" + stem + (c.name != nullptr ? ".hbx" : ".x"), 0);
    // Locked after the input is written, as nothing can be created in the folder from here on. The
    // execute bit stays so that the recording inside can still be opened.
    if (c.read_only)
      fs::permissions(dir.path() / folder_name, fs::perms::owner_read | fs::perms::owner_exec);
    prompt.messages.clear();
    prompt.failures.clear();
    // A name too long to look up is one that might exist: asked, and Yes.
    prompt.answers = {true};
    List()->clear();
    dialog.AddPaths({path});
    Convert();
    // Given back before the checks, because deleting the files in a folder needs write permission
    // on it.
    if (c.read_only) fs::permissions(dir.path() / folder_name, fs::perms::owner_all);
    const std::string output = (dir.path() / folder_name / (stem + ".adp")).string();
    // The read-only folder refuses the output's temporary file, with its
    // reason; the long name, only the output's own name when it is
    // committed.
    if (c.read_only) {
      EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to open:\r" + output});
      EXPECT_EQ(prompt.failures, std::vector<int>{EACCES});
    } else {
      EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to write:\r" + output});
    }
    EXPECT_EQ(Label("outputPathLabel"), QString());
  }
}

TEST_F(ConvertTest, DeclinedFirstReplaceConvertsNothingAndKeepsTheLabelsEmpty) {
  // b.hbx has no output in its way, so a missing b.adp shows that No ends the batch instead of
  // skipping one file.
  const std::string a = Write("a.hbx", 0);
  const std::string b = Write("b.hbx", 10);
  std::ofstream(Output("a")) << "kept";
  dialog.AddPaths({a, b});
  prompt.answers = {false};
  Convert();
  EXPECT_EQ(velmora::test::ReadFileText(Output("a")), "kept");
  EXPECT_FALSE(fs::exists(Output("b")));
  for (const char* name : {"outputPathLabel", "measurementsLabel", "checksumErrorsLabel"}) {
    EXPECT_EQ(Label(name), QString()) << name;
  }
}

// A batch that converted nothing does not show the last batch's output.
TEST_F(ConvertTest, ABatchThatOpensNothingShowsNoEarlierOutputName) {
  const std::string run = Write("run.hbx", 0);
  dialog.AddPaths({run});
  Convert();
  // The label must hold a name first, or finding it empty later would not show that it was
  // cleared.
  ASSERT_EQ(Label("outputPathLabel").toStdString(), Output("run"));
  // The entry stays in the list and selected, so the next Convert tries a file that is gone. The
  // message names this input, and the batch still runs to its end, which is why the counters read
  // zero and not blank.
  fs::remove(run);
  Convert();
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"Unable to open:\r" + run});
  EXPECT_EQ(Label("outputPathLabel"), QString());
  EXPECT_EQ(Find<QLabel>("outputPathLabel")->toolTip(), QString());
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  0"));
  EXPECT_EQ(Label("checksumErrorsLabel"), QStringLiteral("Checksum errors:  0"));
}

TEST_F(ConvertTest, AppendPutsTheBatchIntoTheFirstsFileAskingOnce) {
  const std::string a = Write("a.hbx", 0, 2);
  const std::string b = Write("b.hbx", 10, 3);
  const std::string c = Write("c.hbx", 20, 4);
  std::ofstream(Output("a")) << "old";
  // Neither the order of adding nor the last file decides the output's name: c comes first here,
  // yet a leads the list and gives the file its name. Its counter covers all three recordings, 2 +
  // 3 + 4 = 9.
  dialog.AddPaths({c, a, b});
  Find<QCheckBox>("appendFilesCheck")->setChecked(true);
  prompt.answers = {true};
  Convert();
  EXPECT_EQ(prompt.questions.size(), 1u);
  EXPECT_FALSE(fs::exists(Output("b")));
  EXPECT_FALSE(fs::exists(Output("c")));
  EXPECT_EQ(Label("outputPathLabel").toStdString(), Output("a"));
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  9"));
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ConvertTest, MessagesOfTheBatchComeThroughThePrompt) {
  // The content is a valid recording, so it is the extension that gets the file refused. The batch
  // goes on to good.hbx afterwards.
  const std::string bad = dir.Write("notes.txt", RecordingBytes(0));
  const std::string good = Write("good.hbx", 5);
  dialog.AddPaths({bad, good});
  Convert();
  EXPECT_EQ(prompt.messages, std::vector<std::string>{"Invalid file type:\r" + bad});
  EXPECT_TRUE(fs::exists(Output("good")));
}

TEST_F(ConvertTest, RunsUnderTheWaitCursorAndRestoresIt) {
  const std::string run = Write("run.hbx", 0);
  // The existing output forces a question in the middle of the batch, which is where the prompt
  // meets the wait cursor.
  std::ofstream(Output("run")) << "old";
  dialog.AddPaths({run});
  prompt.answers = {true};
  Convert();
  EXPECT_EQ(prompt.cursors, std::vector<int>{Qt::WaitCursor});
  // Qt keeps override cursors on a stack and returns null when it is empty, so one that was set
  // and not taken back would show here.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ConvertTest, ProgressWindowShowsOnlyForALongBatch) {
  const std::string run = Write("run.hbx", 0);
  dialog.AddPaths({run});
  // A delay no batch reaches, so the outcome does not hang on the machine's speed.
  dialog.Progress().SetDelay(std::chrono::hours(1));
  Convert();
  EXPECT_EQ(dialog.Progress().LastShownText(), QString());

  // With no delay even a batch of one file shows the window. The first Convert left run.adp
  // behind, so this one also needs a Yes to get through.
  dialog.Progress().SetDelay(std::chrono::milliseconds(0));
  prompt.answers = {true};
  Convert();
  EXPECT_EQ(dialog.Progress().LastShownText(), QStringLiteral("Converting 1 of 1: run.hbx"));
  auto* window = dialog.findChild<QWidget*>(QStringLiteral("batchProgress"));
  ASSERT_NE(window, nullptr);
  // The window is hidden after the batch but still exists as the dialog's child, so findChild can
  // reach it and its last text can be read.
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  3"));
}

// The dialog's options against velmora-cli convert's flags, on copies of
// the same recordings: the converted files must be identical.
TEST_F(ConvertTest, WritesTheSameBytesAsTheCommandLineTool) {
  // Checksum control is on by default in both programs, so the tool's flag switches it off while
  // the check box states it directly: false pairs with --no-checksum.
  const struct {
    bool checksum, down, append;
    std::vector<std::string> flags;
  } cases[] = {
      {true, false, false, {}},
      {false, false, false, {"--no-checksum"}},
      {true, true, false, {"--down"}},
      {true, false, true, {"--append"}},
      {false, true, true, {"--no-checksum", "--down", "--append"}},
  };
  // Listed out of order, with differing extensions, and with 2 checksum errors in b.hbx so that
  // the checksum option has something to act on.
  const std::vector<std::pair<std::string, rec::Bytes>> recordings = {
      {"b.hbx", RecordingBytes(30, 4, 2)},
      {"a.hby", RecordingBytes(0, 3)},
      {"c.hbz", RecordingBytes(90, 5, 0)}};
  int round = 0;
  for (const auto& c : cases) {
    const fs::path gui = dir.path() / ("gui" + std::to_string(round));
    const fs::path cli = dir.path() / ("cli" + std::to_string(round));
    // Counted up before the checks, so a failure message that says round 1 refers to the folders
    // gui0 and cli0.
    ++round;
    fs::create_directories(gui);
    fs::create_directories(cli);
    std::vector<std::string> gui_paths, cli_paths;
    for (const auto& [name, bytes] : recordings) {
      // The temporary stream closes at the end of this statement, so the copy below reads a
      // complete file.
      std::ofstream(gui / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      fs::copy_file(gui / name, cli / name);
      gui_paths.push_back((gui / name).string());
      cli_paths.push_back((cli / name).string());
    }
    List()->clear();
    dialog.AddPaths(gui_paths);
    // The check boxes keep their state from one round to the next, so all three are set in each
    // round.
    Find<QCheckBox>("checksumControlCheck")->setChecked(c.checksum);
    Find<QCheckBox>("downOrientationCheck")->setChecked(c.down);
    Find<QCheckBox>("appendFilesCheck")->setChecked(c.append);
    Convert();

    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.insert(args.end(), cli_paths.begin(), cli_paths.end());
    const velmora::test::CommandResult result = velmora::test::RunProgram(VELMORA_CLI_PATH, args);
    ASSERT_EQ(result.status, 0) << result.err;

    int outputs = 0;
    for (const char* stem : {"a", "b", "c"}) {
      const fs::path mine = gui / (std::string(stem) + ".adp");
      const fs::path theirs = cli / (std::string(stem) + ".adp");
      // When appending, the one output takes the name of the batch's first recording. Agreeing on
      // which stems exist therefore also shows that dialog and tool put the recordings in the same
      // order.
      ASSERT_EQ(fs::exists(mine), fs::exists(theirs)) << stem << " round " << round;
      if (!fs::exists(mine)) continue;
      ++outputs;
      EXPECT_EQ(velmora::test::ReadFileText(mine), velmora::test::ReadFileText(theirs))
          << stem << " round " << round;
    }
    // Guards against both sides agreeing by writing nothing, since missing files are skipped
    // above.
    EXPECT_EQ(outputs, c.append ? 1 : 3);
    // The labels carry what the tool prints.
    const std::string labels = Label("outputPathLabel").toStdString() + "\n" +
                               Label("measurementsLabel").toStdString() + "\n" +
                               Label("checksumErrorsLabel").toStdString() + "\n";
    std::string expected = result.out;
    const std::string cli_dir = cli.string(), gui_dir = gui.string();
    // The tool's output holds its own folder in the path, so that is swapped for the dialog's
    // before comparing. If the path were not printed, find would return npos and replace would
    // throw.
    expected.replace(expected.find(cli_dir), cli_dir.size(), gui_dir);
    EXPECT_EQ(labels, expected);
  }
  EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
}  // namespace velmora::app::test
