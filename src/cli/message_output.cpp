/*
 * Turns messages that hold carriage returns into terminal text and appends the system's reason
 * where there is one.
 */
#include "cli/message_output.h"

#include <cstring>
#include <string>

namespace velmora::cli {

std::string ForTerminal(std::string_view message, std::string_view separator) {
  std::string text;
  text.reserve(message.size());
  for (const char c : message) {
    if (c == '\r') {
      // Each carriage return is replaced, so a separator of " " keeps the message on one line.
      text += separator;
    } else {
      text += c;
    }
  }
  return text;
}

void PrintMessage(std::ostream& err, std::string_view message) {
  err << ForTerminal(message) << '\n';
}

void PrintFailure(std::ostream& err, std::string_view message, int system_error) {
  err << FailureText(message, system_error) << '\n';
}

std::string FailureText(std::string_view message, int system_error) {
  std::string text = ForTerminal(message);
  // Zero means no system reason, and the message stays as it is.
  if (system_error != 0) {
    text += ": ";
    text += std::strerror(system_error);
  }
  return text;
}

}  // namespace velmora::cli
