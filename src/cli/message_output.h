// How the tool shows the system's messages on a terminal.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace velmora::cli {

// The carriage return between a message's text and its path becomes a line
// break (`separator` "\n") or a blank (" ").
std::string ForTerminal(std::string_view message, std::string_view separator = "\n");

// One message on its own lines, as a message box would show it.
void PrintMessage(std::ostream& err, std::string_view message);
// A message about a failure of the system, its reason after the path.
void PrintFailure(std::ostream& err, std::string_view message, int system_error);
// What PrintFailure prints, without the final line break: for a face that
// hands the text on (an exception, a list of messages).
std::string FailureText(std::string_view message, int system_error);

}  // namespace velmora::cli
