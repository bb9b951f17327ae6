/*
 * Replaces each carriage return in a message with the separator and writes the result to a stream,
 * ended by a newline.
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
  // Zero means there is no system reason to add, so strerror is not asked for one.
  if (system_error == 0) {
    PrintMessage(err, message);
  } else {
    err << ForTerminal(message) << ": " << std::strerror(system_error) << '\n';
  }
}

}  // namespace velmora::cli
