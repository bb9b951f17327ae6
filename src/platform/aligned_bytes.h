// A byte buffer that starts on a page boundary. The kernel copies file data
// into such a buffer several times faster than into one a few bytes off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace velmora {

class AlignedBytes {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBytes() = default;
  explicit AlignedBytes(std::size_t size) { Resize(size); }
  ~AlignedBytes() { Release(); }
  AlignedBytes(const AlignedBytes&) = delete;
  AlignedBytes& operator=(const AlignedBytes&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Changes the size, keeping the bytes that both sizes hold; new bytes are 0.
  void Resize(std::size_t size) {
    if (size == size_) return;
    auto* fresh = static_cast<std::uint8_t*>(
        ::operator new (size == 0 ? 1 : size, std::align_val_t{kAlignment}));
    std::memset(fresh, 0, size);
    if (data_ != nullptr) std::memcpy(fresh, data_, size < size_ ? size : size_);
    Release();
    data_ = fresh;
    size_ = size;
  }

  void swap(AlignedBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

 private:
  void Release() {
    if (data_ != nullptr) ::operator delete (data_, std::align_val_t{kAlignment});
    data_ = nullptr;
    size_ = 0;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace velmora
