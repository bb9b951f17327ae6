#include "platform/file_system.h"

#include <filesystem>

namespace velmora {
namespace {

class LocalFiles final : public FileSystem {
 public:
  std::unique_ptr<ByteSource> OpenRead(const std::string& path) override {
    return FileSource::Open(path);
  }
  std::unique_ptr<ByteSink> OpenWrite(const std::string& path) override {
    return FileSink::Create(path);
  }
  bool Exists(const std::string& path) override {
    std::error_code error;
    return std::filesystem::exists(path, error);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return !error && same;
  }
};

}  // namespace

FileSystem& LocalFileSystem() {
  static LocalFiles files;
  return files;
}

}  // namespace velmora
