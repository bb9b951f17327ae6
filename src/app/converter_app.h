// The application: one modal dialog as its only window; the run ends when
// the dialog closes. Recordings named on the command line (a file manager's
// "Open with") start in the list as if "Add files..." had chosen them.
#pragma once

#include <string>
#include <vector>

#include "app/file_picker.h"

namespace velmora::app {

class ConverterApp {
 public:
  ConverterApp(int& argc, char** argv) : argc_(argc), argv_(argv) {}
  int Run();
  // What Run sets up on the application object before the dialog opens.
  static void Configure();

 private:
  int& argc_;
  char** argv_;
};

// What the command line asks for. --help and --version are answered before
// Qt starts, so that help2man and scripts need no display.
struct StartArguments {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::vector<std::string> files;  // as given
  std::string error;               // for kUsageError: what was wrong
  // --plan: the deployment planner instead of the dialog, started from the
  // one FILE (a recording, or a plan for a name ending in .json) if any.
  bool plan = false;
};

// args without the program name. Options end at "--"; a lone "-" is a file.
// With --plan at most one FILE.
// --help or --version anywhere before "--" wins over an unknown option.
StartArguments ParseStartArguments(const std::vector<std::string>& args);
std::string StartHelpText(const std::string& program);
std::string StartVersionText();

// Answers the dialog's first "Add files..." with the files of the command
// line, made absolute as the file dialog returns them, and every later one
// with the picker it wraps. The dialog then treats them exactly like a
// choice in the file dialog: the limit, the order, the selection, the
// messages.
class StartupFilePicker final : public FilePicker {
 public:
  StartupFilePicker(const std::vector<std::string>& files, FilePicker& later);
  // Whether the command line's files are still to be handed over.
  bool Pending() const { return pending_; }
  PickResult PickFiles(QWidget* parent) override;

 private:
  std::vector<std::string> files_;
  FilePicker& later_;
  bool pending_;
};

}  // namespace velmora::app
