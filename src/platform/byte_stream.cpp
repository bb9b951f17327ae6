#include "platform/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace velmora {

std::unique_ptr<FileSource> FileSource::Open(const std::string& path) {
  // A directory opens for reading on some systems but holds no bytes.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  // Readers above this one take large blocks; a stdio buffer would only copy.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<FileSource>(new FileSource(file));
}

FileSource::~FileSource() {
  std::fclose(file_);
}

std::size_t FileSource::Read(std::uint8_t* dst, std::size_t n) {
  return std::fread(dst, 1, n, file_);
}

bool FileSource::Seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
  return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

std::size_t MemorySource::Read(std::uint8_t* dst, std::size_t n) {
  if (pos_ >= size_) return 0;
  const std::size_t count = std::min<std::uint64_t>(n, size_ - pos_);
  std::memcpy(dst, data_ + pos_, count);
  pos_ += count;
  return count;
}

bool MemorySource::Seek(std::uint64_t offset) {
  pos_ = offset;  // past the end is allowed, as with files: reads then give nothing
  return true;
}

std::size_t MemorySink::Write(const std::uint8_t* src, std::size_t n) {
  bytes_.insert(bytes_.end(), src, src + n);
  return n;
}

}  // namespace velmora
