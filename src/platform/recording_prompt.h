// A prompt that shows nothing: it keeps every message and question in
// order, and answers from a script, then with a fixed answer. For reports
// that list the messages instead of showing boxes, and for tests.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/prompt.h"

namespace velmora {

class RecordingPrompt : public Prompt {
 public:
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;  // taken first
  bool otherwise = false;    // then this

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (answers.empty()) return otherwise;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace velmora
