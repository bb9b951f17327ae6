// The files a batch conversion opens, names and asks about. Tests and other
// front ends can supply their own.
#pragma once

#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace velmora {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // nullptr when the file cannot be opened for reading.
  virtual std::unique_ptr<ByteSource> OpenRead(const std::string& path) = 0;
  // Creates the file or empties it; nullptr when that fails.
  virtual std::unique_ptr<ByteSink> OpenWrite(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // True when both paths name one existing file (after links and
  // relative parts are resolved, or the same device and inode).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

// The machine's own files.
FileSystem& LocalFileSystem();

}  // namespace velmora
