// Cancelling a batch from the dialog: the Cancel button, Escape and the close
// boxes, with and without conversions ahead on worker threads; and the
// progress window, which shows only for work and never behind a box.
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "app/elided_label.h"
#include "app_fixture.h"

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;

std::string Replace(const fs::path& output) {
  return output.string() + " already exists.\rDo you want to replace it?";
}

// Runs `action` once, inside the batch, when the progress window shows the
// entry `text` begins with.
class WhenProgressShows {
 public:
  WhenProgressShows(ConverterDialog& dialog, const QString& text, std::function<void()> action) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, &dialog, text, action] {
      QWidget* window = dialog.Progress().Window();
      if (window == nullptr || !window->isVisible() ||
          !dialog.Progress().LastShownText().startsWith(text)) {
        return;
      }
      timer_.stop();
      fired_ = true;
      action();
    });
    timer_.start();
  }
  bool Fired() const { return fired_; }

 private:
  QTimer timer_;
  bool fired_ = false;
};

class CancelTest : public DialogTest {
 protected:
  QString Label(const char* name) { return Find<QLabel>(name)->text(); }
  QWidget* Window() { return dialog.Progress().Window(); }
};

// Three recordings; the second and third have old outputs. The batch is
// cancelled when the second one's turn comes, after its replace question.
// With jobs, the workers have finished every recording by then: the second,
// whose turn it is, is kept; the third is not, as it would replace a file.
TEST_F(CancelTest, CancelKeepsWhatWasFinishedAndLeavesTheRestAsItWas) {
  // kClosed: the dialog closed by the program, which cannot ask.
  enum class Way { kButton, kEscape, kCloseBox, kDialogCloseBox, kDialogEscape, kClosed };
  const struct {
    Way way;
    bool yes;  // the answer to the cancel question
    int jobs;
  } cases[] = {
      {Way::kButton, true, 1},         {Way::kButton, true, 4},
      {Way::kEscape, true, 1},         {Way::kEscape, true, 4},
      {Way::kCloseBox, true, 1},       {Way::kEscape, false, 4},
      {Way::kDialogCloseBox, true, 1}, {Way::kDialogCloseBox, true, 4},
      {Way::kDialogEscape, true, 4},   {Way::kDialogCloseBox, false, 1},
      {Way::kClosed, true, 4},
  };
  // What an uncancelled batch writes for the first recording.
  const fs::path reference = dir.path() / "reference";
  fs::create_directories(reference);
  const std::vector<rec::Bytes> bytes = {RecordingBytes(0, 3), RecordingBytes(10, 4),
                                         RecordingBytes(20, 5)};
  std::string first_output;
  {
    const fs::path file = reference / "a.hbx";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes[0].data()),
               static_cast<std::streamsize>(bytes[0].size()));
    dialog.AddPaths({file.string()});
    dialog.ConvertSelected();
    first_output = velmora::test::ReadFileText(reference / "a.adp");
    ASSERT_FALSE(first_output.empty());
    List()->clear();
  }
  dialog.Progress().SetDelay(std::chrono::milliseconds(0));
  ShowDialog();

  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << round << " jobs " << c.jobs);
    const fs::path folder = dir.path() / ("round" + std::to_string(round++));
    fs::create_directories(folder);
    std::vector<std::string> paths;
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      const fs::path file = folder / (std::string(names[i]) + ".hbx");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes[i].data()),
                 static_cast<std::streamsize>(bytes[i].size()));
      paths.push_back(file.string());
    }
    std::ofstream(folder / "b.adp") << "old b";
    std::ofstream(folder / "c.adp") << "old c";
    const std::set<std::string> before = velmora::test::FileNames(folder);

    prompt.messages.clear();
    prompt.details.clear();
    prompt.questions.clear();
    // Replace b, answer the cancel question, then replace c if it comes to it.
    prompt.answers = {true, c.yes, true};
    dialog.SetJobs(c.jobs);
    List()->clear();
    dialog.AddPaths(paths);
    const bool by_dialog =
        c.way == Way::kDialogCloseBox || c.way == Way::kDialogEscape || c.way == Way::kClosed;
    bool controls_off = false;
    WhenProgressShows trigger(dialog, QStringLiteral("Converting 2 of 3: b.hbx"), [&] {
      // Time for the workers to finish three small recordings.
      if (c.jobs > 1) QTest::qSleep(300);
      controls_off = !Find<QPushButton>("convertButton")->isEnabled() && !List()->isEnabled() &&
                     !Find<QCheckBox>("appendFilesCheck")->isEnabled();
      // Enter starts no second batch inside this one.
      QTest::keyClick(&dialog, Qt::Key_Return);
      switch (c.way) {
        case Way::kButton:
          Window()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
          break;
        case Way::kEscape:
          QTest::keyClick(Window(), Qt::Key_Escape);
          break;
        case Way::kCloseBox:
          Window()->close();
          break;
        case Way::kDialogCloseBox:
          dialog.close();
          break;
        case Way::kDialogEscape:
          QTest::keyClick(&dialog, Qt::Key_Escape);
          break;
        case Way::kClosed:
          dialog.accept();
          break;
      }
    });
    dialog.ConvertSelected();
    ASSERT_TRUE(trigger.Fired());
    EXPECT_TRUE(controls_off);

    const bool asked = c.way != Way::kButton && c.way != Way::kClosed;
    std::vector<std::string> questions = {Replace(folder / "b.adp")};
    if (asked) {
      questions.push_back(by_dialog ? "Cancel the conversion and close Velmora?"
                                    : "Cancel the conversion?");
    }
    EXPECT_EQ(velmora::test::ReadFileText(folder / "a.adp"), first_output);
    if (!c.yes) {
      // Declined: the batch went on to its end.
      questions.push_back(Replace(folder / "c.adp"));
      EXPECT_EQ(prompt.questions, questions);
      EXPECT_TRUE(prompt.messages.empty());
      EXPECT_NE(velmora::test::ReadFileText(folder / "b.adp"), "old b");
      EXPECT_NE(velmora::test::ReadFileText(folder / "c.adp"), "old c");
      EXPECT_EQ(Label("outputPathLabel").toStdString(), (folder / "c.adp").string());
      EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  12"));
      EXPECT_TRUE(dialog.isVisible());
      continue;
    }
    EXPECT_EQ(prompt.questions, questions);
    // The output being written is discarded whole; nothing was torn, and no
    // temporary file is left. Finished ahead, it is kept.
    const bool kept_b = c.jobs > 1;
    EXPECT_EQ(velmora::test::ReadFileText(folder / "b.adp") == "old b", !kept_b);
    EXPECT_EQ(velmora::test::ReadFileText(folder / "c.adp"), "old c");
    std::set<std::string> after = before;
    after.insert("a.adp");
    EXPECT_EQ(velmora::test::FileNames(folder), after);
    const std::string a_adp = (folder / "a.adp").string();
    const std::string b_adp = (folder / "b.adp").string();
    if (kept_b) {
      EXPECT_EQ(prompt.messages,
                std::vector<std::string>{"Conversion cancelled: 2 of 3 recordings converted."});
      EXPECT_EQ(prompt.details, std::vector<std::string>{"Kept:\r" + a_adp + "\r" + b_adp +
                                                         "\rNot converted:\r" + paths[2]});
    } else {
      EXPECT_EQ(prompt.messages,
                std::vector<std::string>{"Conversion cancelled: 1 of 3 recordings converted.\r"
                                         "Not written, left as it was:\r" +
                                         b_adp});
      EXPECT_EQ(prompt.details, std::vector<std::string>{"Kept:\r" + a_adp + "\rNot converted:\r" +
                                                         paths[1] + "\r" + paths[2]});
    }
    // The labels show what was committed.
    EXPECT_EQ(Label("outputPathLabel").toStdString(), kept_b ? b_adp : a_adp);
    EXPECT_EQ(Label("measurementsLabel"),
              kept_b ? QStringLiteral("Measurements:  7") : QStringLiteral("Measurements:  3"));
    EXPECT_EQ(Label("checksumErrorsLabel"), QStringLiteral("Checksum errors:  0"));
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(dialog.Converting());
    if (by_dialog) {
      // Closing cancelled first, then closed.
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_EQ(dialog.result(), c.way == Way::kClosed ? QDialog::Accepted : QDialog::Rejected);
      EXPECT_EQ(List()->topLevelItemCount(), 0);
      ShowDialog();
    } else {
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(Find<QPushButton>("convertButton")->isEnabled());
      EXPECT_TRUE(List()->isEnabled());
    }
  }
}

// Appending, a cancel discards the one output, which held the whole batch.
TEST_F(CancelTest, CancelledAppendLeavesTheOldOutput) {
  const std::string a = Write("a.hbx", 0);
  const std::string b = Write("b.hbx", 10);
  std::ofstream(dir.path() / "a.adp") << "old";
  dialog.AddPaths({a, b});
  Find<QCheckBox>("appendFilesCheck")->setChecked(true);
  dialog.Progress().SetDelay(std::chrono::milliseconds(0));
  prompt.answers = {true};
  WhenProgressShows trigger(dialog, QStringLiteral("Converting 2 of 2"), [&] {
    Window()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
  });
  dialog.ConvertSelected();
  ASSERT_TRUE(trigger.Fired());
  EXPECT_EQ(velmora::test::ReadFileText(dir.path() / "a.adp"), "old");
  EXPECT_EQ(prompt.messages,
            std::vector<std::string>{"Conversion cancelled: 0 of 2 recordings converted.\r"
                                     "Not written, left as it was:\r" +
                                     (dir.path() / "a.adp").string()});
  EXPECT_EQ(Label("outputPathLabel"), QString());
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  0"));
}

// The window hides while a box is open and shows the entry, its folder and
// both bars; the labels are empty while the batch runs.
TEST_F(CancelTest, ProgressHidesBehindBoxesAndNamesTheEntry) {
  const std::string a = Write("a.hbx", 0, 3);
  const std::string notes = dir.Write("notes.txt", RecordingBytes(5));
  const std::string b = Write("b.hbx", 10, 6);
  std::ofstream(dir.path() / "a.adp") << "old";
  std::ofstream(dir.path() / "b.adp") << "old";
  dialog.AddPaths({b, notes, a});
  prompt.answers = {true, true};
  dialog.ConvertSelected();  // fills the labels
  ASSERT_FALSE(Label("outputPathLabel").isEmpty());
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    dialog.SetJobs(jobs);
    prompt.messages.clear();
    prompt.questions.clear();
    prompt.answers = {true, true};
    dialog.Progress().SetDelay(std::chrono::milliseconds(0));
    std::vector<bool> shown_behind;
    std::vector<QString> labels;
    prompt.during = [&] {
      shown_behind.push_back(Window() != nullptr && Window()->isVisible());
      labels.push_back(Label("outputPathLabel") + Label("measurementsLabel") +
                       Label("checksumErrorsLabel"));
    };
    dialog.ConvertSelected();
    prompt.during = nullptr;
    // Two questions and the message about notes.txt, none with the window behind.
    EXPECT_EQ(shown_behind, std::vector<bool>(3, false));
    EXPECT_EQ(labels, std::vector<QString>(3, QString()));
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Invalid file type:\r" + notes});
    EXPECT_EQ(dialog.Progress().LastShownText(), QStringLiteral("Converting 3 of 3: b.hbx"));
    auto* folder = Window()->findChild<ElidedLabel*>(QStringLiteral("batchProgressFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text().toStdString(), dir.path().string());
    EXPECT_NE(Window()->findChild<QProgressBar*>(QStringLiteral("fileProgressBar")), nullptr);
    EXPECT_NE(Window()->findChild<QProgressBar*>(QStringLiteral("batchProgressBar")), nullptr);
    // By then a and notes.txt are behind it.
    const double before_b = static_cast<double>(fs::file_size(a) + fs::file_size(notes));
    const double all = before_b + static_cast<double>(fs::file_size(b));
    EXPECT_GE(dialog.Progress().LastBatchShare(), static_cast<int>(before_b / all * 1000));
    EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  9"));
  }
}

// The delay counts work: time spent on a question does not bring up the
// window for the little work after it.
TEST_F(CancelTest, TheDelayStartsAgainAfterABox) {
  const std::string run = Write("run.hbx", 0);
  std::ofstream(dir.path() / "run.adp") << "old";
  dialog.AddPaths({run});
  dialog.Progress().SetDelay(std::chrono::milliseconds(500));
  prompt.answers = {true};
  prompt.during = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
  dialog.ConvertSelected();
  EXPECT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(dialog.Progress().LastShownText(), QString());
  EXPECT_EQ(Label("measurementsLabel"), QStringLiteral("Measurements:  3"));
}

// Bytes of the file and of the batch, the batch's from the sizes of the
// entries whose turn has come.
TEST(BatchProgressTest, BarsFollowTheBytesOfTheFileAndTheBatch) {
  velmora::test::TempDir dir;
  const std::string a = dir.Write("a.hbx", rec::Bytes(1000, 0));
  const std::string b = dir.Write("b.hbx", rec::Bytes(3000, 0));
  QWidget parent;
  BatchProgress progress(&parent, std::chrono::milliseconds(0));
  progress.SetBatch({a, b});
  progress.BatchStarted();
  progress.FileStarted(0, a);
  progress.Progress(500);
  EXPECT_EQ(progress.LastFileShare(), 500);
  EXPECT_EQ(progress.LastBatchShare(), 125);
  progress.FileStarted(1, b);
  EXPECT_EQ(progress.LastFileShare(), 0);
  EXPECT_EQ(progress.LastBatchShare(), 250);
  progress.Progress(1500);
  EXPECT_EQ(progress.LastFileShare(), 500);
  EXPECT_EQ(progress.LastBatchShare(), 625);
  EXPECT_EQ(progress.LastShownText(), QStringLiteral("Converting 2 of 2: b.hbx"));
  progress.BatchEnded();
  EXPECT_FALSE(progress.Window()->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace velmora::app::test
