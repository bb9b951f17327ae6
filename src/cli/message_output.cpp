#include "cli/message_output.h"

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

}  // namespace velmora::cli
