// printf-style formatting of a message text with typed arguments: each
// specifier takes the next argument, converted to the type the specifier
// expects, so a text can never read an argument as the wrong type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

using FormatArg = std::variant<double, std::int32_t>;

// Supports the flags, width and precision of printf with the conversions
// d, i, u, x, X (integers), f, F, e, E, g, G (doubles) and %%. A specifier
// without an argument, or an unknown one, is copied as it stands.
std::string FormatText(std::string_view pattern, std::span<const FormatArg> args);
inline std::string FormatText(std::string_view pattern, std::initializer_list<FormatArg> args) {
  return FormatText(pattern, std::span<const FormatArg>(args.begin(), args.size()));
}

// The whole text as an integer in decimal (with an optional sign) or 0x
// hexadecimal; nothing when it is none or lies beyond 64 signed bits.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// The whole text as a double in decimal or exponent form, "nan" and "inf"
// included; nothing when it is none or beyond the range of a double.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace velmora
