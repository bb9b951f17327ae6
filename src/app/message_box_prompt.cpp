/*
 * Puts the engine's texts and questions on screen as modal boxes, and lets code that holds a plain
 * Prompt get a richer form where the object offers one. The free functions find out by
 * dynamic_cast whether a prompt can fold details away or give four answers, and otherwise fall
 * back on ShowMessage or AskYesNo. In MessageBoxPrompt, plain messages and failures both end in
 * ShowMessageWithDetails, and ForMessageBox turns the line breaks of a text into Qt's before a box
 * shows it.
 */
#include "app/message_box_prompt.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>
#include <cstring>

#include "app/texts.h"

namespace velmora::app {
namespace {

// A box shown during a batch gets the arrow back while it waits for the user.
class ArrowCursorWhileAsking {
 public:
  // Remembers whether an override cursor was set, so that the destructor pops just what was pushed
  // here; with none set, the cursor stack is left alone.
  ArrowCursorWhileAsking() : active_(QGuiApplication::overrideCursor() != nullptr) {
    if (active_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowCursorWhileAsking() {
    if (active_) QGuiApplication::restoreOverrideCursor();
  }
  ArrowCursorWhileAsking(const ArrowCursorWhileAsking&) = delete;
  ArrowCursorWhileAsking& operator=(const ArrowCursorWhileAsking&) = delete;

 private:
  bool active_;
};

}  // namespace

QString ForMessageBox(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // The pairs go first: were a lone "\r" replaced before them, "a\r\nb" would become "a\n\nb",
  // with an empty line between.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void ShowWithDetails(Prompt& prompt, const std::string& text, const std::string& details) {
  if (auto* folding = dynamic_cast<DetailsPrompt*>(&prompt)) {
    folding->ShowMessageWithDetails(text, details);
  } else {
    prompt.ShowMessage(details.empty() ? text : text + '\r' + details);
  }
}

Answer AskWithToAll(Prompt& prompt, const std::string& question) {
  if (auto* four = dynamic_cast<ToAllPrompt*>(&prompt)) return four->AskYesNoToAll(question);
  return prompt.AskYesNo(question) ? Answer::kYes : Answer::kNo;
}

std::string FailureText(const std::string& text, int system_error) {
  if (system_error == 0) return text;
  return text + '\r' + std::strerror(system_error);
}

void MessageBoxPrompt::ShowFailure(const std::string& text, int system_error) {
  ShowMessage(FailureText(text, system_error));
}

void MessageBoxPrompt::ShowMessage(const std::string& text) {
  ShowMessageWithDetails(text, {});
}

void MessageBoxPrompt::ShowMessageWithDetails(const std::string& text, const std::string& details) {
  ArrowCursorWhileAsking arrow;
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(texts::kAppName), ForMessageBox(text),
                  QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) box.setDetailedText(ForMessageBox(details));
  box.exec();
}

bool MessageBoxPrompt::AskYesNo(const std::string& question) {
  ArrowCursorWhileAsking arrow;
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(texts::kAppName),
                  ForMessageBox(question), QMessageBox::Yes | QMessageBox::No, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape counts as No, although Enter takes Yes.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

Answer MessageBoxPrompt::AskYesNoToAll(const std::string& question) {
  ArrowCursorWhileAsking arrow;
  QMessageBox box(
      QMessageBox::Question, QString::fromUtf8(texts::kAppName), ForMessageBox(question),
      QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll, parent_);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Answer::kYes;
    case QMessageBox::YesToAll:
      return Answer::kYesToAll;
    case QMessageBox::NoToAll:
      return Answer::kNoToAll;
    // No ends here, and so does Escape through the escape button: a refusal of this one question,
    // not of those that follow.
    default:
      return Answer::kNo;
  }
}

}  // namespace velmora::app
