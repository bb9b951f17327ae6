/*
 * Opening chooses between two sources, and the calls that take messages or end the read branch on
 * whether recording_ is set. A recording's messages and end state come from its RecordingProfiles;
 * a converted file's come from messages_ and the reader's error. Either way reader_ points at a
 * reader this object owns, so it must not be used after the object is gone.
 */
#include "convert/open_profiles.h"

#include <utility>

#include "convert/converter.h"
#include "convert/messages.h"

namespace velmora {

bool IsRecordingPath(const std::string& path) {
  // A path that would be its own output (x.hby.adp, old.hbx/run.adp) is one
  // convert refuses to convert, so it is read as the converted file it is.
  return FileTypeOf(path) != 0 && OutputPathFor(path) != path;
}

// file_reader_ is declared after source_, so it is destroyed before the source it was built on.
OpenedProfiles::~OpenedProfiles() = default;

std::vector<ShownMessage> OpenedProfiles::TakeMessages() {
  if (recording_) return recording_->TakeMessages();
  return std::exchange(messages_, {});
}

ProfilesEnd OpenedProfiles::FileEnd() {
  ProfilesEnd end;
  end.messages = std::exchange(messages_, {});
  if (reader_ == nullptr) {
    // The open failed; its message may already have been taken, so cut still tells the caller.
    end.cut = true;
  } else if (reader_->ReadError() != 0) {
    end.messages.push_back({messages::kUnableToRead + path_, true, reader_->ReadError()});
    end.cut = true;
  }
  return end;
}

ProfilesEnd OpenedProfiles::Finish() {
  if (!recording_) return FileEnd();
  RecordingBatchResult result = recording_->Finish();
  return {std::move(result.messages), !result.completed,
          std::move(result.checksum_failure_offsets)};
}

ProfilesEnd OpenedProfiles::FinishHere() {
  if (!recording_) return FileEnd();
  return {recording_->TakeMessages(), false, {}};
}

std::unique_ptr<OpenedProfiles> OpenProfiles(const std::string& path,
                                             const RecordingOptions& options, FileSystem& files) {
  if (IsRecordingPath(path)) return OpenRecordings({path}, options, files);
  std::unique_ptr<OpenedProfiles> opened(new OpenedProfiles(path));
  int error = 0;
  opened->source_ = files.OpenRead(path, error);
  if (!opened->source_) {
    opened->messages_.push_back({messages::kUnableToOpen + path, true, error});
    return opened;
  }
  opened->size_ = opened->source_->Size();
  // The reader sits inside the heap object, so this pointer stays good when the unique_ptr is
  // returned.
  opened->reader_ = &opened->file_reader_.emplace(*opened->source_);
  return opened;
}

std::unique_ptr<OpenedProfiles> OpenRecordings(std::vector<std::string> paths,
                                               const RecordingOptions& options, FileSystem& files) {
  // The first path must be copied before the next line moves the list away.
  std::unique_ptr<OpenedProfiles> opened(new OpenedProfiles(paths.empty() ? "" : paths.front()));
  opened->recording_ = std::make_unique<RecordingProfiles>(std::move(paths), options, files);
  opened->reader_ = &opened->recording_->Reader();
  return opened;
}

}  // namespace velmora
