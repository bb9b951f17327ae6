// Profiles read one way, whatever the path holds: a recording (known by its
// name, as convert knows it) converted in memory as convert converts it,
// or a converted profile file read as it stands. The caller reads the
// reader, shows the messages in its own way and asks at the end how the
// read ended; it never needs to know which of the two it read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/conversions_ahead.h"
#include "convert/recording_profiles.h"
#include "format/profile_file_reader.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace velmora {

// True when convert takes the path for a recording it converts: ".hbx",
// ".hbz" or ".hby" anywhere in the lower-cased path, a folder's name
// included, and an output name other than the path itself.
bool IsRecordingPath(const std::string& path);

// How a read of profiles ended.
struct ProfilesEnd {
  // What was not yet taken: the conversion's messages, or "Unable to read"
  // with the system's reason.
  std::vector<ShownMessage> messages;
  // The data ended early: a read failed, or the conversion did not end
  // whole. A read left early is not cut.
  bool cut = false;
  // A recording's, when its options kept them (keep_failure_offsets).
  std::vector<std::uint64_t> checksum_failure_offsets;
};

class OpenedProfiles;

// Opens `path` as a recording or as a converted file. The file system must
// outlive the result.
std::unique_ptr<OpenedProfiles> OpenProfiles(const std::string& path,
                                             const RecordingOptions& options,
                                             FileSystem& files = LocalFileSystem());
// The recordings (at most Converter::kBatchLimit) converted as one appended
// batch, in the order given.
std::unique_ptr<OpenedProfiles> OpenRecordings(std::vector<std::string> paths,
                                               const RecordingOptions& options,
                                               FileSystem& files = LocalFileSystem());

// A path opened, either way.
class OpenedProfiles {
 public:
  OpenedProfiles(const OpenedProfiles&) = delete;
  OpenedProfiles& operator=(const OpenedProfiles&) = delete;
  // Stops a conversion still running.
  ~OpenedProfiles();

  // nullptr when a converted file could not be opened ("Unable to open" is
  // in the messages); a recording that cannot be opened reads as no
  // profiles, its conversion saying why.
  ProfileFileReader* Reader() { return reader_; }
  bool IsRecording() const { return recording_ != nullptr; }
  // The conversion of a recording; nullptr for a converted file.
  RecordingProfiles* Recording() { return recording_.get(); }
  // The size of a converted file as opened; unset for recordings.
  std::optional<std::uint64_t> Size() const { return size_; }

  // The messages so far that were not yet taken; block messages come
  // before the first profile.
  std::vector<ShownMessage> TakeMessages();
  // Runs a conversion to its end (reading what the reader left) and says
  // how the read ended.
  ProfilesEnd Finish();
  // Where the caller stopped reading: a conversion still running is left
  // undone, and a converted file's read failure so far is reported.
  ProfilesEnd FinishHere();

 private:
  friend std::unique_ptr<OpenedProfiles> OpenProfiles(const std::string&, const RecordingOptions&,
                                                      FileSystem&);
  friend std::unique_ptr<OpenedProfiles> OpenRecordings(std::vector<std::string>,
                                                        const RecordingOptions&, FileSystem&);
  explicit OpenedProfiles(std::string path) : path_(std::move(path)) {}
  ProfilesEnd FileEnd();

  std::string path_;
  std::unique_ptr<RecordingProfiles> recording_;
  std::unique_ptr<ByteSource> source_;
  std::optional<ProfileFileReader> file_reader_;
  ProfileFileReader* reader_ = nullptr;
  std::optional<std::uint64_t> size_;
  std::vector<ShownMessage> messages_;
};

}  // namespace velmora
