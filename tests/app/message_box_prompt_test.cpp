// The production prompt: modal boxes captioned with the application's name,
// lines split at the engine's carriage returns, Yes and No told apart.
#include "app/message_box_prompt.h"

#include <QMessageBox>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "app_fixture.h"

namespace velmora::app::test {
namespace {

TEST(MessageBoxPromptTest, ShowsAnOkBoxWithTheMessagesLines) {
  MessageBoxPrompt prompt;
  bool seen = false;
  // The watcher has to exist before ShowMessage: the box is modal, and the call does not return
  // until the callback has clicked a button.
  const WhenOpened watch([&](QWidget* open) {
    auto* box = qobject_cast<QMessageBox*>(open);
    // A failed ASSERT leaves just this callback, not the test, so the flag set after it is what
    // tells the test that the checks ran on a real message box.
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(box->text(), QStringLiteral("Unable to open:\n/data/run1.hbx"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->click();
  });
  prompt.ShowMessage("Unable to open:\r/data/run1.hbx");
  EXPECT_TRUE(seen);
}

// A failure's box gives the system's reason on a line of its own.
TEST(MessageBoxPromptTest, FailuresGiveTheSystemsReason) {
  EXPECT_EQ(FailureText("Unable to open:\r/d/a.adp", EACCES),
            "Unable to open:\r/d/a.adp\r" + std::string(std::strerror(EACCES)));
  // An error number of 0 means there is no reason to give, so the text stays as it is, without a
  // trailing carriage return.
  EXPECT_EQ(FailureText("Unable to open:\r/d/a.adp", 0), "Unable to open:\r/d/a.adp");
  MessageBoxPrompt prompt;
  QString text;
  const WhenOpened watch([&](QWidget* open) {
    auto* box = qobject_cast<QMessageBox*>(open);
    ASSERT_NE(box, nullptr);
    // Copied out while the box is open, since the comparison runs after ShowFailure has returned
    // and the box is closed.
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  prompt.ShowFailure("Unable to open:\r/d/a.adp", ENOENT);
  EXPECT_EQ(text, QStringLiteral("Unable to open:\n/d/a.adp\n") +
                      QString::fromUtf8(std::strerror(ENOENT)));
}

// The replace question of a batch offers its answer for all the rest.
TEST(MessageBoxPromptTest, ToAllQuestionsHaveFourAnswers) {
  const struct {
    QMessageBox::StandardButton button;
    Answer answer;
  } cases[] = {{QMessageBox::Yes, Answer::kYes},
               {QMessageBox::YesToAll, Answer::kYesToAll},
               {QMessageBox::No, Answer::kNo},
               {QMessageBox::NoToAll, Answer::kNoToAll}};
  // A fresh prompt and watcher for each answer, so one round's click cannot answer the next
  // round's question.
  for (const auto& c : cases) {
    MessageBoxPrompt prompt;
    const WhenOpened watch([&](QWidget* open) {
      auto* box = qobject_cast<QMessageBox*>(open);
      ASSERT_NE(box, nullptr);
      // Equality, not a test of single bits: an extra button such as Cancel would fail here, and
      // Answer has no case for it in this table.
      EXPECT_EQ(box->standardButtons(),
                QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
      box->button(c.button)->click();
    });
    EXPECT_EQ(AskWithToAll(prompt, "/d/a.adp already exists.\rDo you want to replace it?"),
              c.answer);
  }
}

// Names folded under the message; a prompt without details gets them after
// the text.
TEST(MessageBoxPromptTest, DetailsAreFoldedUnderTheMessage) {
  MessageBoxPrompt prompt;
  bool seen = false;
  const WhenOpened watch([&](QWidget* open) {
    auto* box = qobject_cast<QMessageBox*>(open);
    ASSERT_NE(box, nullptr);
    seen = true;
    EXPECT_EQ(box->text(), QStringLiteral("64 recordings at most: 2 were not added"));
    // The details go through the same change of carriage returns to newlines as the message, which
    // keeps one path to a line.
    EXPECT_EQ(box->detailedText(), QStringLiteral("/d/a.hbx\n/d/b.hbx"));
    box->button(QMessageBox::Ok)->click();
  });
  ShowWithDetails(prompt, "64 recordings at most: 2 were not added", "/d/a.hbx\r/d/b.hbx");
  EXPECT_TRUE(seen);

  // This prompt just records messages, so the details are joined to the text with a carriage
  // return and nothing is lost: "text" and "/d/a.hbx" become one message.
  RecordingPrompt plain;
  ShowWithDetails(plain, "text", "/d/a.hbx");
  EXPECT_EQ(plain.messages, std::vector<std::string>{"text\r/d/a.hbx"});
}

TEST(MessageBoxPromptTest, TheReplaceQuestionAnswersYesOrNo) {
  // Both answers are tried, since a prompt that returned a fixed value would pass with either one
  // alone.
  for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
    MessageBoxPrompt prompt;
    const WhenOpened watch([&](QWidget* open) {
      auto* box = qobject_cast<QMessageBox*>(open);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Velmora"));
      EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      EXPECT_EQ(box->text(),
                QStringLiteral("/d/run.adp already exists.\nDo you want to replace it?"));
      box->button(answer)->click();
    });
    EXPECT_EQ(prompt.AskYesNo("/d/run.adp already exists.\rDo you want to replace it?"),
              answer == QMessageBox::Yes);
    // The checks on the box sit in the callback, so without this a prompt that answered without
    // opening a box could pass one of the rounds.
    EXPECT_TRUE(watch.Fired());
  }
}

}  // namespace
}  // namespace velmora::app::test
