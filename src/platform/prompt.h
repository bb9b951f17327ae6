// The engine's way of showing a message and asking a Yes/No question. The
// dialog application shows modal boxes; the command-line tool prints and
// answers from its options or the terminal. Every part of the engine that
// shows something is handed the prompt to show it on.
#pragma once

#include <string>

namespace velmora {

class Prompt {
 public:
  virtual ~Prompt() = default;
  // A message with a single OK button; returns when it is dismissed.
  virtual void ShowMessage(const std::string& text) = 0;
  // A message about a failure of the system (a file that cannot be opened
  // or read), with the system's error number: a front end may add the
  // system's reason. Shows the text alone unless overridden.
  virtual void ShowFailure(const std::string& text, int /*system_error*/) { ShowMessage(text); }
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
};

}  // namespace velmora
