// What the command line says before CLI11 parses it: whether the command
// it names was asked for JSON (so that a usage error can be reported as
// JSON too), and a flag written with a value, "--json=yes", which CLI11
// would take as the flag set or cleared.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

namespace velmora::cli {

struct CommandLineFacts {
  bool json = false;  // --json given to the command, as a flag
  // The usage error of the first flag given a value.
  std::optional<std::string> flag_with_value;
};

// Reads the words up to "--" as CLI11 will: an option's value is the word
// after it unless written after "=".
CommandLineFacts ReadCommandLine(const CLI::App& app, int argc, const char* const* argv);

}  // namespace velmora::cli
