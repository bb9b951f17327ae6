// Integer conversions and arithmetic with fully defined results.
//
// Every conversion of a double to an integer in the engine goes through
// ToInt32: a plain cast of an out-of-range double is undefined behaviour,
// while the instrument software this replaces produced the x86 "integer
// indefinite" value there, and stored files depend on that value.
#pragma once

#include <cstdint>

namespace velmora {

// The x86 "integer indefinite" value, produced for NaN, infinities and
// values whose truncation does not fit 32 signed bits.
inline constexpr std::int32_t kIntegerIndefinite = INT32_MIN;

// Truncates toward zero; NaN, infinite or out-of-range values give
// kIntegerIndefinite.
std::int32_t ToInt32(double value);

// Low 16 bits of a 32-bit value, read unsigned or signed.
constexpr std::uint16_t Low16(std::int64_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu);
}
constexpr std::int16_t Low16Signed(std::int64_t value) {
  return static_cast<std::int16_t>(Low16(value));
}

// A 16-bit word read as two's complement.
constexpr std::int16_t Signed(std::uint16_t word) {
  return static_cast<std::int16_t>(word);
}

// A 32-bit integer as a double, exactly: where integer arithmetic meets a
// double.
constexpr double AsDouble(std::int32_t value) {
  return static_cast<double>(value);
}

// Double to 16 bits: the 32-bit rule first, then the low 16 bits.
inline std::uint16_t ToUInt16(double value) {
  return Low16(ToInt32(value));
}
inline std::int16_t ToInt16(double value) {
  return Low16Signed(ToInt32(value));
}

// Two's-complement wrap of a wider value into 32 signed bits.
constexpr std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// 32-bit wrapping arithmetic; signed overflow never happens in C++ terms.
constexpr std::int32_t AddWrap32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr std::int32_t SubWrap32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t MulWrap32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Integer division and remainder by zero give 0: a zero divisor comes from
// ordinary configurations, not from faults. INT32_MIN / -1 wraps to INT32_MIN.
constexpr std::int32_t DivOrZero(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return SubWrap32(0, a);
  return a / b;
}
constexpr std::int32_t ModOrZero(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
constexpr std::uint32_t DivOrZero(std::uint32_t a, std::uint32_t b) {
  return b == 0 ? 0 : a / b;
}
constexpr std::uint32_t ModOrZero(std::uint32_t a, std::uint32_t b) {
  return b == 0 ? 0 : a % b;
}

}  // namespace velmora
