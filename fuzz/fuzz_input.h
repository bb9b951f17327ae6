// Reads a fuzzer's input front to back as bytes, numbers and strings; past
// its end every byte is 0, so a harness never needs to check the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  void Bytes(std::uint8_t* dst, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = Byte();
  }
  // A tag byte and its bytes: tag bit 7 takes 8 raw bytes (any double, NaN
  // and infinities too), otherwise 2 bytes as a signed number divided by 10
  // to the power tag & 3.
  double Value() {
    const std::uint8_t tag = Byte();
    if ((tag & 0x80) != 0) {
      std::uint8_t raw[8];
      Bytes(raw, sizeof raw);
      double v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
    static constexpr double kScale[4] = {1.0, 10.0, 100.0, 1000.0};
    return static_cast<double>(Short()) / kScale[tag & 3];
  }
  // A tag byte, then 4 bytes when its bit 7 is set, else 2 (sign-extended).
  std::int32_t Integer() {
    if ((Byte() & 0x80) == 0) return Short();
    std::uint32_t u = 0;
    for (int shift = 0; shift < 32; shift += 8) u |= std::uint32_t{Byte()} << shift;
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  // A length byte and up to that many bytes.
  std::string Text() {
    const std::size_t n = Byte();
    std::string text;
    for (std::size_t i = 0; i < n && !Done(); ++i) text += static_cast<char>(Byte());
    return text;
  }
  // All that is left.
  std::string Rest() {
    std::string text;
    while (!Done()) text += static_cast<char>(Byte());
    return text;
  }

 private:
  std::int16_t Short() {
    const auto u = static_cast<std::uint16_t>(Byte() | Byte() << 8);
    std::int16_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace velmora::fuzz
