/*
 * Walks the words once, looking each name up in the commands and options registered in the
 * CLI::App, so the checks and suggestions follow what the app defines. Words before the command
 * are resolved against the app, later ones against the command, and the values an option requires
 * are stepped over rather than read as options. A name that is not found is compared with the
 * registered ones by its beginning and by edit distance. The first mistake is kept, and after a
 * wrong option the walk goes on so that a later --json still counts.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora::cli {
namespace {

// Without the leading dashes of an option, in lower case.
std::string Comparable(std::string_view name) {
  while (name.starts_with('-')) name.remove_prefix(1);
  std::string text(name);
  // std::tolower is undefined for a negative char, hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Edits that turn a into b: a letter added, dropped or changed, or two
// neighbours swapped (the commonest slip of typing).
std::size_t EditDistance(std::string_view a, std::string_view b) {
  const std::size_t n = b.size() + 1;
  // Three rows of the distance table are enough: `before` for i - 2 letters of a, `last` for i -
  // 1, `row` for i. Column 0 stands for the empty beginning of b.
  std::vector<std::size_t> before(n), last(n), row(n);
  for (std::size_t j = 0; j < n; ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j < n; ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      // A swap costs one edit on top of the row two back: for "paln" and "plan", i = j = 3 gives
      // before[1] + 1 = 1, where single-letter edits alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Rotates the rows without copying; `row` is left with the oldest one, which the next round
    // overwrites entirely.
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

// The name of `names` that `word` most likely misspells: the one it begins
// (when it begins only one), else the nearest by edit distance (case and
// leading dashes aside) when that distance is small for the names' length.
std::optional<std::string> NearestName(std::string_view word,
                                       const std::vector<std::string>& names) {
  const std::string typed = Comparable(word);
  // A word of dashes alone leaves nothing to compare.
  if (typed.empty()) return std::nullopt;
  const std::string* begun = nullptr;
  std::size_t begun_count = 0;
  const std::string* nearest = nullptr;
  std::size_t nearest_distance = 0;
  for (const std::string& name : names) {
    const std::string known = Comparable(name);
    // Finds shortened names that the distance misses: "ver" is 3 edits from "verify", over the 2
    // allowed. A single letter is too little to count as a beginning.
    if (typed.size() >= 2 && known.starts_with(typed)) {
      begun = &name;
      ++begun_count;
    }
    const std::size_t distance = EditDistance(typed, known);
    // Near: about one edit in three letters, and one edit for short names.
    const std::size_t allowed = std::max<std::size_t>(1, std::max(typed.size(), known.size()) / 3);
    // The strict comparison leaves a tie to the name registered first.
    if (distance <= allowed && (nearest == nullptr || distance < nearest_distance)) {
      nearest = &name;
      nearest_distance = distance;
    }
  }
  if (begun_count == 1) return *begun;
  if (nearest != nullptr) return *nearest;
  return std::nullopt;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The filter that accepts everything selects the defined subcommands; without an argument CLI11
  // returns the parsed ones, and nothing is parsed yet.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(command->get_name());
  }
  return names;
}

std::vector<std::string> LongOptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    // CLI11 keeps long names without their dashes; they are put back for the message.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// "a, b and c"
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string UnknownCommand(std::string_view word, const CLI::App& app) {
  const std::vector<std::string> names = CommandNames(app);
  std::string message = "Unknown command \"" + std::string(word) + "\": ";
  if (const std::optional<std::string> meant = NearestName(word, names)) {
    return message + "did you mean `" + *meant + "`?";
  }
  return message + "the commands are " + Listed(names);
}

std::string UnknownOption(const std::string& name, const CLI::App& command, const CLI::App& app) {
  std::string message = "Unknown option \"" + name + "\"";
  if (&command != &app) message += " of " + command.get_name();
  message += ": ";
  if (const std::optional<std::string> meant = NearestName(name, LongOptionNames(command))) {
    return message + "did you mean `" + *meant + "`?";
  }
  if (&command != &app) {
    return message + "velmora-cli " + command.get_name() + " --help lists its options";
  }
  // The name is unknown before any command, but a command may have it, as in `velmora-cli --json
  // scan`: then its place is wrong, not its spelling.
  for (const std::string& other : CommandNames(app)) {
    if (app.get_subcommand(other)->get_option_no_throw(name) != nullptr) {
      return message + "a command's options follow its name (velmora-cli COMMAND " + name + ")";
    }
  }
  return message + "velmora-cli --help lists the commands";
}

}  // namespace

CLI::Validator WholeNumber(int min, int max) {
  // Built just for its description; the lambda does the checking, both bounds included, and an
  // empty string means accepted.
  const CLI::Range range(min, max);
  return CLI::Validator(
      [min, max](std::string& text) {
        int value = 0;
        if (CLI::detail::lexical_cast(text, value) && value >= min && value <= max) {
          return std::string();
        }
        return "expected a whole number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", got '" + text + "'";
      },
      range.get_description());
}

CommandLineFacts ReadCommandLine(const CLI::App& app, int argc, const char* const* argv) {
  CommandLineFacts facts;
  const auto mistake = [&facts](std::string message) {
    if (!facts.usage_error) facts.usage_error = std::move(message);
  };
  const CLI::App* current = &app;
  bool top_level_option = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;  // names of files follow
    if (current == &app && !word.starts_with("-")) {
      try {
        current = app.get_subcommand(std::string(word));
      } catch (const CLI::OptionNotFound&) {
        // Without a command the remaining options cannot be resolved, so the walk ends here with
        // `json` still false.
        mistake(UnknownCommand(word, app));
        return facts;
      }
      continue;
    }
    // Set even by an option that turns out unknown.
    if (current == &app) top_level_option = true;
    // Values, files and short options (which take no value written so).
    if (!word.starts_with("--") || word.size() == 2) continue;
    const std::size_t equals = word.find('=');
    // With no "=", `equals` is npos and substr takes the whole word.
    const std::string name(word.substr(0, equals));
    const CLI::Option* option = current->get_option_no_throw(name);
    if (option == nullptr) {
      mistake(UnknownOption(name, *current, app));
      continue;
    }
    const bool flag = option->get_items_expected_max() == 0;
    if (equals != std::string_view::npos) {
      if (flag) mistake(name + " takes no value, got " + std::string(word));
    } else if (flag) {
      // "--json=yes" does not reach this, so it is a mistake and leaves `json` false.
      if (current != &app && name == "--json") facts.json = true;
    } else {
      const int values = option->get_items_expected_min();
      if (argc - 1 - i < values) mistake(name + ": expected a value after it");
      // In "--to --json" the second word is the folder, not the flag. When values are missing, i
      // passes argc and the loop ends.
      i += values;  // its value, whatever it looks like
    }
  }
  // --help and --version need none.
  if (current == &app && !top_level_option) {
    mistake("A command is required; the commands are " + Listed(CommandNames(app)));
  }
  return facts;
}

}  // namespace velmora::cli
