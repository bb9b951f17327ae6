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

class MessageBoxPrompt final : public Prompt, public DetailsPrompt {
 public:
  explicit MessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  void ShowMessageWithDetails(const std::string& text, const std::string& details) override;
  bool AskYesNo(const std::string& question) override;

 private:
  QWidget* parent_;
};

// The engine separates a message's lines with "\r"; a message box wants "\n".
QString ForMessageBox(const std::string& text);

}  // namespace velmora::app
