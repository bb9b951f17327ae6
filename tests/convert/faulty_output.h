// An output on the machine's files that fails one step on order, for tests
// of what a batch does when writing goes wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/file_system.h"

namespace velmora::test {

enum class OutputFault { kNone, kWrite, kSync, kRename, kFolderSync };

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> inner, OutputFault fault)
      : inner_(std::move(inner)), fault_(fault) {}

  std::size_t Write(const std::uint8_t* src, std::size_t n) override {
    // The disk fills up after the header blocks and a record or two.
    if (fault_ == OutputFault::kWrite && taken_ + n > 1000) return 0;
    taken_ += n;
    return inner_->Write(src, n);
  }
  bool Flush() override { return inner_->Flush(); }
  bool Sync() override { return fault_ != OutputFault::kSync && inner_->Sync(); }
  bool Rename() override {
    if (fault_ == OutputFault::kRename || !inner_->Rename()) return false;
    SetPublished();
    return true;
  }
  bool SyncFolder() override { return fault_ != OutputFault::kFolderSync && inner_->SyncFolder(); }
  void Discard() override { inner_->Discard(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  OutputFault fault_;
  std::size_t taken_ = 0;
};

}  // namespace velmora::test
