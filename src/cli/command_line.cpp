#include "cli/command_line.h"

#include <string_view>

namespace velmora::cli {

CommandLineFacts ReadCommandLine(const CLI::App& app, int argc, const char* const* argv) {
  CommandLineFacts facts;
  const CLI::App* current = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;  // names of files follow
    if (current == &app && !word.starts_with("-")) {
      try {
        current = app.get_subcommand(std::string(word));
      } catch (const CLI::OptionNotFound&) {
        break;  // CLI11 names the unknown command
      }
      continue;
    }
    // Values, files and short options (which take no value written so).
    if (!word.starts_with("--")) continue;
    const std::size_t equals = word.find('=');
    const std::string name(word.substr(0, equals));
    const CLI::Option* option = current->get_option_no_throw(name);
    if (option == nullptr) continue;  // CLI11 reports it
    const bool flag = option->get_items_expected_max() == 0;
    if (equals != std::string_view::npos) {
      if (flag && !facts.flag_with_value) {
        facts.flag_with_value = name + " takes no value, got " + std::string(word);
      }
    } else if (flag) {
      if (current != &app && name == "--json") facts.json = true;
    } else {
      i += option->get_items_expected_min();  // its value, whatever it looks like
    }
  }
  return facts;
}

}  // namespace velmora::cli
