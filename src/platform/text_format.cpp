/*
 * Formats message texts and parses numbers strictly. FormatText walks the pattern once, cuts out
 * each specifier and hands it to snprintf alone with one argument converted to fit, so the pattern
 * cannot make snprintf read an argument that is not there. The two parsers accept a text only when
 * the whole of it is used up, and report anything else as no value.
 */
#include "platform/text_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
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

// A double given to an integer conversion is truncated: 3.9 prints as 3 with %d.
std::int32_t AsInt(const FormatArg& arg) {
  if (const std::int32_t* i = std::get_if<std::int32_t>(&arg)) return *i;
  return ToInt32(std::get<double>(arg));
}

}  // namespace

std::string FormatText(std::string_view pattern, std::span<const FormatArg> args) {
  std::string out;
  auto next = args.begin();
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
    // strchr also finds the terminating zero of its list, so a pattern that ends inside a
    // specifier has to be excluded first.
    const bool integer = conversion != '\0' && std::strchr("diuxX", conversion) != nullptr;
    const bool floating = conversion != '\0' && std::strchr("fFeEgG", conversion) != nullptr;
    // No argument is used up here: in "%s %d" the first argument goes to %d. Length modifiers and
    // '*' are not recognised either and end up here.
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
    // snprintf returns the length the full text would have, which can exceed the buffer; at most
    // 511 characters are kept.
    if (written > 0)
      out.append(buffer,
                 std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
    ++next;
    i = j + 1;
  }
  return out;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // "0x" without digits stays decimal and is refused at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars takes neither a sign nor a prefix here: they were taken above.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  // Parsed unsigned, so that the magnitude of the lowest 64-bit value, one more than the highest,
  // still fits. Hexadecimal is a magnitude too, not a bit pattern: 0xFFFFFFFFFFFFFFFF is refused.
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  if (magnitude > kMax + (negative ? 1u : 0u)) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // The lowest value is returned directly, since its magnitude has no positive signed counterpart
  // to negate.
  return magnitude == kMax + 1u ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
}

std::optional<double> ParseDouble(std::string_view text) {
  double value = 0.0;
  const char* const end = text.data() + text.size();
  // from_chars ignores the locale, so the decimal point is always a dot; it takes no leading space
  // or plus sign.
  const auto [last, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Too large or too small for a double is out_of_range: refused as well.
  if (error != std::errc() || last != end) return std::nullopt;
  return value;
}

}  // namespace velmora
