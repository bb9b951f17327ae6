// The engine's messages and its replace question as modal message boxes
// with the application's name as caption.
#pragma once

#include <QString>
#include <string>

#include "platform/prompt.h"

class QWidget;

namespace velmora::app {

class MessageBoxPrompt final : public Prompt {
 public:
  explicit MessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;

 private:
  QWidget* parent_;
};

// The engine separates a message's lines with "\r"; a message box wants "\n".
QString ForMessageBox(const std::string& text);

}  // namespace velmora::app
