// What the command line says before CLI11 parses it: whether the command
// it names was asked for JSON (so that a usage error can be reported as
// JSON too), and the mistakes that CLI11 would report without helping: a
// flag written with a value, "--json=yes", which CLI11 would take as the
// flag set or cleared; an unknown command or option, which it reports
// without naming the one meant; an option without its value.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace velmora::cli {

struct CommandLineFacts {
  bool json = false;  // --json given to the command, as a flag
  // The usage error of the first such mistake, in the order written.
  std::optional<std::string> usage_error;
};

// Reads the words up to "--" as CLI11 will: an option's value is the word
// after it unless written after "=".
CommandLineFacts ReadCommandLine(const CLI::App& app, int argc, const char* const* argv);

// A whole number from `min` to `max`: takes the texts that CLI::Range takes
// and has its description in the help, but its usage error says in words
// what the option expects ("expected a whole number from 1 to 64, got 'x'").
CLI::Validator WholeNumber(int min, int max);

}  // namespace velmora::cli
