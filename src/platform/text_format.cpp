#include "platform/text_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/numeric.h"

namespace velmora {
namespace {

bool IsFlag(char c) {
  return std::strchr("-+ #0", c) != nullptr;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

double AsDouble(const FormatArg& arg) {
  if (const double* d = std::get_if<double>(&arg)) return *d;
  return static_cast<double>(std::get<std::int32_t>(arg));
}

std::int32_t AsInt(const FormatArg& arg) {
  if (const std::int32_t* i = std::get_if<std::int32_t>(&arg)) return *i;
  return ToInt32(std::get<double>(arg));
}

}  // namespace

std::string FormatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
  std::string out;
  const FormatArg* next = args.begin();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '%') {
      out += pattern[i++];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // Flags, width and precision: at most a few characters, digits only.
    std::size_t j = i + 1;
    while (j < pattern.size() && IsFlag(pattern[j])) ++j;
    while (j < pattern.size() && IsDigit(pattern[j]) && j - i < 8) ++j;
    if (j < pattern.size() && pattern[j] == '.') {
      ++j;
      while (j < pattern.size() && IsDigit(pattern[j]) && j - i < 12) ++j;
    }
    const char conversion = j < pattern.size() ? pattern[j] : '\0';
    const bool integer = conversion != '\0' && std::strchr("diuxX", conversion) != nullptr;
    const bool floating = conversion != '\0' && std::strchr("fFeEgG", conversion) != nullptr;
    if ((!integer && !floating) || next == args.end()) {
      out.append(pattern.substr(i, j - i + (conversion != '\0' ? 1 : 0)));
      i = j + (conversion != '\0' ? 1 : 0);
      continue;
    }
    const std::string specifier(pattern.substr(i, j - i + 1));
    char buffer[512];
    int written = 0;
    if (integer) {
      written = std::snprintf(buffer, sizeof buffer, specifier.c_str(), AsInt(*next));
    } else {
      written = std::snprintf(buffer, sizeof buffer, specifier.c_str(), AsDouble(*next));
    }
    if (written > 0)
      out.append(buffer,
                 std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
    ++next;
    i = j + 1;
  }
  return out;
}

}  // namespace velmora
