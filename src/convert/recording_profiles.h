// The profiles of recordings converted in memory, read as a converted file
// is read: the conversion runs on a thread of its own and writes into a
// bounded pipe, which a ProfileFileReader reads as it fills. Memory stays
// bounded whatever the recordings' size, and the profiles are exactly those
// that `convert` would write, the recordings appended as one batch.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/conversions_ahead.h"
#include "convert/converter.h"
#include "format/profile_file_reader.h"
#include "platform/byte_pipe.h"
#include "platform/file_system.h"
#include "platform/stop_signal.h"

namespace velmora {

struct RecordingOptions {
  bool checksum_control = true;
  bool down_orientation = false;
  // The caller's stop, if any: it ends the conversion too, which may be
  // walking a long stretch of damage while the reader waits for bytes.
  const StopSignal* stop = nullptr;
  // Of a batch of one recording, the conversion keeps where its records
  // failed their checksum: their offsets, as a scan reports them, for
  // Finish; and the profiles they came before, for TakeFailurePlaces.
  bool keep_failure_offsets = false;
  bool keep_failure_places = false;
};

// The batch's outcome once the conversion has ended.
struct RecordingBatchResult {
  std::vector<ShownMessage> messages;  // everything the conversion showed
  std::uint32_t measurement_count = 0;
  std::int32_t checksum_error_count = 0;
  std::int32_t files_converted = 0;
  bool completed = true;  // false when the batch ended early (a read failure)
  // With keep_failure_offsets: where the failing records lay, in file order.
  std::vector<std::uint64_t> checksum_failure_offsets;
};

class RecordingProfiles {
 public:
  // Starts converting `paths` (at most Converter::kBatchLimit), in the
  // order given, as one appended batch. The file system must outlive this.
  RecordingProfiles(std::vector<std::string> paths, const RecordingOptions& options,
                    FileSystem& files = LocalFileSystem());
  // Stops a conversion still running; what it would have shown is dropped.
  ~RecordingProfiles();
  RecordingProfiles(const RecordingProfiles&) = delete;
  RecordingProfiles& operator=(const RecordingProfiles&) = delete;

  // The converted bytes as a file. Its ReadError() is set when the
  // conversion failed part way; the messages say why.
  ProfileFileReader& Reader() { return reader_; }

  // What the conversion has shown so far and not yet taken; a consumer
  // that stops reading early takes them here (block messages come before
  // the first profile).
  std::vector<ShownMessage> TakeMessages();

  // With keep_failure_places: for the failures since the last call, in
  // order, the 0-based position of the profile each came before (the
  // profiles written by then); one entry for a run of failures before the
  // same profile. A failure after the last profile names the position past it.
  std::vector<std::uint64_t> TakeFailurePlaces();
  // How far the conversion has read its recording, told every few MiB.
  std::uint64_t BytesRead() const;
  // The checksum failures its walk has met so far, counted or not.
  std::uint64_t ChecksumFailures() const;

  // Waits for the conversion to end (reading whatever the reader has not
  // read yet) and returns its outcome, with the messages not yet taken.
  RecordingBatchResult Finish();

 private:
  class Output;
  class Files;
  class Messages;
  class Failures;

  void Run(std::vector<std::string> paths, RecordingOptions options);

  // Twice the reader's chunk: the conversion goes on writing while the
  // reader decodes the chunk it took, instead of the two taking turns.
  static constexpr std::size_t kPipeCapacity = 2 * BufferedReader::kDefaultChunk;

  BytePipe pipe_{kPipeCapacity};
  PipeSource source_;
  ProfileFileReader reader_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Messages> prompt_;
  std::unique_ptr<Failures> failures_;
  RecordingBatchResult result_;
  // Ends a conversion left early even while it writes nothing (a long
  // stretch of damage), where the closed pipe alone would not be noticed.
  StopSignal stop_;
  std::thread worker_;
  bool finished_ = false;
};

}  // namespace velmora
