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
  AlignedBytes(AlignedBytes&& other) noexcept { swap(other); }
  AlignedBytes& operator=(AlignedBytes&& other) noexcept {
    AlignedBytes(std::move(other)).swap(*this);
    return *this;
  }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Bytes held; a buffer lent again keeps them, so it need not be made anew.
  std::size_t capacity() const { return capacity_; }

  // Changes the size, keeping the bytes that both sizes hold; new bytes are 0.
  void Resize(std::size_t size) {
    if (size == size_) return;
    if (size <= capacity_) {
      if (size > size_) std::memset(data_ + size_, 0, size - size_);
      size_ = size;
      return;
    }
    std::uint8_t* fresh = Allocate(size);
    std::memset(fresh, 0, size);
    if (data_ != nullptr) std::memcpy(fresh, data_, size_);
    Release();
    data_ = fresh;
    size_ = capacity_ = size;
  }

  // Changes the size for bytes that are about to be overwritten: the first
  // `keep` bytes stay, the others are unspecified, and the bytes held are
  // reused when they suffice. Clearing a large buffer would touch every
  // page of it, a cost that a small file read into it never needs.
  void ResizeForOverwrite(std::size_t size, std::size_t keep = 0) {
    if (size > capacity_) {
      std::uint8_t* fresh = Allocate(size);
      if (keep > 0) std::memcpy(fresh, data_, keep < size_ ? keep : size_);
      Release();
      data_ = fresh;
      capacity_ = size;
    }
    size_ = size;
  }

  void swap(AlignedBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static std::uint8_t* Allocate(std::size_t size) {
    return static_cast<std::uint8_t*>(
        ::operator new (size == 0 ? 1 : size, std::align_val_t{kAlignment}));
  }
  void Release() {
    if (data_ != nullptr) ::operator delete (data_, std::align_val_t{kAlignment});
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velmora
