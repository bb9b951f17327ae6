/*
 * Keeps one current prompt for the process, with standard error as the fallback. Scoped prompts
 * restore what they found, so they must end in reverse order.
 */
#include "platform/prompt.h"

#include <cstdio>

namespace velmora {
namespace {

class StandardErrorPrompt final : public Prompt {
 public:
  void ShowMessage(const std::string& text) override {
    std::string shown = text;
    for (char& c : shown) {
      // A bare carriage return would make a terminal overwrite the line.
      if (c == '\r') c = '\n';
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
  }
  bool AskYesNo(const std::string& question) override {
    ShowMessage(question);
    // Nobody is asked, so the answer is No.
    return false;
  }
};

StandardErrorPrompt default_prompt;
Prompt* current = nullptr;

}  // namespace

Prompt& CurrentPrompt() {
  return current != nullptr ? *current : default_prompt;
}

void SetCurrentPrompt(Prompt* prompt) {
  current = prompt;
}

ScopedPrompt::ScopedPrompt(Prompt& prompt) : previous_(current) {
  current = &prompt;
}

ScopedPrompt::~ScopedPrompt() {
  current = previous_;
}

}  // namespace velmora
