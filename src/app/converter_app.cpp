/*
 * Turns the command line into one run: help or version text, the deployment planner, or the
 * converter dialog. Run parses the arguments twice, before and after QApplication takes its own
 * options out, and acts on a usage error only the second time. Files for the dialog travel through
 * StartupFilePicker, which hands them over at the first AddFiles call; a file for the planner is
 * opened directly. Both wait for a zero timer, which fires once the window's event loop runs.
 */
#include "app/converter_app.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/app_icon.h"
#include "app/converter_dialog.h"
#include "app/message_box_prompt.h"
#include "app/planner_window.h"
#include "app/texts.h"
#include "platform/clock.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION (the project version) comes from src/app/CMakeLists.txt"
#endif

namespace velmora::app {
namespace {

// A lone "-" and an empty argument are not options and end up as files. "--" does pass this test,
// so ParseStartArguments has to check for it earlier.
bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg.front() == '-';
}

// The early return also covers an argc of 0, where argv + 1 would lie beyond the end of the range.
std::vector<std::string> ArgumentsAfterProgram(int argc, char** argv) {
  if (argc < 2) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "velmora";
  return std::filesystem::path(argv[0]).filename().string();
}

}  // namespace

// An unknown option is noted but does not end the loop, so "--bad --help" still gives kHelp. After
// the first "--" everything is a file, even "--help" or a second "--".
StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments result;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      // Returns a fresh result, dropping the files, the plan flag and the error gathered so far.
      return {StartArguments::Action::kHelp, {}, {}};
    } else if (options && arg == "--version") {
      return {StartArguments::Action::kVersion, {}, {}};
    } else if (options && arg == "--plan") {
      result.plan = true;
    } else if (options && IsOption(arg)) {
      // Help and version still win over an option named before them.
      if (result.error.empty()) result.error = "unknown option: " + arg;
    } else {
      result.files.push_back(arg);
    }
  }
  // Checked after the loop because --plan may follow its FILE. An unknown option noted earlier
  // keeps its message.
  if (result.error.empty() && result.plan && result.files.size() > 1) {
    result.error = "--plan takes at most one FILE (a recording or a PLAN.json)";
  }
  if (!result.error.empty()) result.action = StartArguments::Action::kUsageError;
  return result;
}

// The options and the limit of 64 are plain text here, so a change in ParseStartArguments or in
// the list's limit must be repeated by hand.
std::string StartHelpText(const std::string& program) {
  return "Usage: " + program +
         " [OPTION]... [FILE]...\n"
         "Convert current-profiler recordings (.hbx, .hby, .hbz) into converted profile\n"
         "files (.adp) in a dialog window.\n"
         "\n"
         "The FILEs start in the list of recordings to convert, as if \"Add files...\"\n"
         "had chosen them: at most 64, sorted by the time of their first profile, all\n"
         "selected. Without a FILE the list starts empty.\n"
         "\n"
         "With --plan the deployment planner opens instead: the settings of a\n"
         "deployment, checked and estimated as velmora-cli plan does it, from the\n"
         "defaults of a family, from the recording FILE's configuration, or from the\n"
         "plan FILE (a name ending in .json, as the planner saves it and\n"
         "velmora-cli plan --plan-file reads it).\n"
         "\n"
         "Options:\n"
         "      --plan     open the deployment planner, from at most one FILE\n"
         "  -h, --help     display this help and exit\n"
         "      --version  output version information and exit\n"
         "      --         treat every following argument as a FILE\n"
         "\n"
         "Qt's standard options (such as -platform NAME or -style NAME) are accepted too.\n"
         "velmora-cli(1) converts the same way without a window.\n";
}

std::string StartVersionText() {
  return std::string("velmora ") + VELMORA_VERSION + "\n";
}

// `later` is held by reference and must outlive this picker. Without files nothing is pending, and
// the first pick already goes to `later`.
StartupFilePicker::StartupFilePicker(const std::vector<std::string>& files, FilePicker& later)
    : later_(later), pending_(!files.empty()) {
  for (const std::string& file : files) {
    std::error_code error;
    // Resolved against the working directory of this moment. The normalising works on the text
    // alone: "../a/./b.hbx" from /data/x becomes /data/a/b.hbx, whether or not it exists, and
    // symbolic links are not followed. If no absolute path can be formed, the name stays as given.
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    files_.push_back(error ? file : absolute.lexically_normal().string());
  }
}

// The files are moved out, so they can be handed over just once; `pending_` sends later calls past
// the emptied list.
PickResult StartupFilePicker::PickFiles(QWidget* parent) {
  if (!pending_) return later_.PickFiles(parent);
  pending_ = false;
  return {PickResult::Outcome::kChosen, std::move(files_)};
}

// Run calls this after constructing QApplication and before creating a window, so that the windows
// start with the icon.
void ConverterApp::Configure() {
  // The name only: a display name would be appended to every window's title
  // ("Velmora v1.15 — Velmora"), and each window names itself already.
  QApplication::setApplicationName(QString::fromUtf8(texts::kAppName));
  QApplication::setApplicationVersion(QString::fromUtf8(VELMORA_VERSION));
  // Desktop shells can match the windows to their launcher by this name, which is given without
  // the .desktop ending.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
  QApplication::setWindowIcon(AppIcon());
}

// Returns 0 for a finished run, 1 when help or version text could not be written, and 2 for a
// usage error.
int ConverterApp::Run() {
  const std::string program = ProgramName(argc_, argv_);
  // Qt's own options (-platform, -style) are still in argv here, so only
  // help and version count before Qt has taken them out.
  switch (ParseStartArguments(ArgumentsAfterProgram(argc_, argv_)).action) {
    case StartArguments::Action::kHelp:
      std::fputs(StartHelpText(program).c_str(), stdout);
      // Buffered output may fail only when it is flushed, for instance on a full disk, so the
      // flush decides the exit status.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case StartArguments::Action::kVersion:
      std::fputs(StartVersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    // A usage error is ignored at this point: in "-platform offscreen a.hbx" the first word looks
    // unknown until Qt has removed it and its value.
    default:
      break;
  }

  // `argc_` is a reference to the caller's count, so the second parse sees the arguments Qt has
  // left.
  QApplication application(argc_, argv_);
  // Qt has removed its own options from argc and argv by now.
  const StartArguments arguments = ParseStartArguments(ArgumentsAfterProgram(argc_, argv_));
  if (arguments.action == StartArguments::Action::kUsageError) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                 arguments.error.c_str(), program.c_str());
    return 2;
  }
  Configure();

  // Declared ahead of the windows, so it is destroyed after them. The window needs the prompt at
  // construction and the prompt needs the window as parent, hence the separate SetParent.
  MessageBoxPrompt prompt;
  if (arguments.plan) {
    PlannerWindow planner(Clock::Process(), prompt);
    prompt.SetParent(&planner);
    planner.show();
    if (!arguments.files.empty()) {
      const std::string file = arguments.files.front();
      // Once the window is on screen, so that a message has its window.
      QTimer::singleShot(0, &planner, [&planner, file] { planner.Open(file); });
    }
    application.exec();
    return 0;
  }
  // The dialog refers to `picker` and `picker` to `qt_picker`; this order of declaration destroys
  // each user before what it uses.
  QtFilePicker qt_picker;
  StartupFilePicker picker(arguments.files, qt_picker);
  ConverterDialog dialog(prompt, picker);
  prompt.SetParent(&dialog);
  // Once the dialog is on screen, so that a message has its window.
  if (picker.Pending()) QTimer::singleShot(0, &dialog, [&dialog] { dialog.AddFiles(); });
  dialog.exec();
  // Whatever the dialog's result, the run is over.
  return 0;
}

}  // namespace velmora::app
