// The engine's messages and its replace question as modal message boxes
// with the application's name as caption.
#pragma once

#include <QString>
#include <string>

#include "platform/prompt.h"

class QWidget;

namespace velmora::app {

// A prompt that can fold a message's long part (a list of names) away
// under the message.
class DetailsPrompt {
 public:
  virtual ~DetailsPrompt() = default;
  virtual void ShowMessageWithDetails(const std::string& text, const std::string& details) = 0;
};

// Shows `details` folded where `prompt` can, otherwise after the text.
void ShowWithDetails(Prompt& prompt, const std::string& text, const std::string& details);

// The answers to a question asked of many files in a row.
enum class Answer { kYes, kNo, kYesToAll, kNoToAll };

// A prompt that can offer "Yes to all" and "No to all" beside Yes and No.
class ToAllPrompt {
 public:
  virtual ~ToAllPrompt() = default;
  virtual Answer AskYesNoToAll(const std::string& question) = 0;
};

// Through `prompt`'s four answers where it has them, otherwise Yes or No.
Answer AskWithToAll(Prompt& prompt, const std::string& question);

class MessageBoxPrompt final : public Prompt, public DetailsPrompt, public ToAllPrompt {
 public:
  explicit MessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  // The system's reason on a line of its own after the message.
  void ShowFailure(const std::string& text, int system_error) override;
  void ShowMessageWithDetails(const std::string& text, const std::string& details) override;
  bool AskYesNo(const std::string& question) override;
  Answer AskYesNoToAll(const std::string& question) override;

 private:
  QWidget* parent_;
};

// A failure's message with the system's reason on a line of its own (none
// for 0).
std::string FailureText(const std::string& text, int system_error);

// The engine separates a message's lines with "\r"; a message box wants "\n".
QString ForMessageBox(const std::string& text);

}  // namespace velmora::app
