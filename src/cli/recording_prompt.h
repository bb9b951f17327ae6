// A prompt that records what the engine shows, for reports that list the
// messages instead of showing boxes.
#pragma once

#include <string>
#include <vector>

#include "platform/prompt.h"

namespace velmora::cli {

class RecordingPrompt final : public Prompt {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool answer = false;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    return answer;
  }
};

}  // namespace velmora::cli
