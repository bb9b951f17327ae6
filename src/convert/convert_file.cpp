#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/converter.h"
#include "convert/header_values.h"
#include "convert/messages.h"
#include "convert/profile_writer.h"
#include "format/config_blocks.h"
#include "format/profile_file_format.h"
#include "format/record_walk.h"
#include "format/recording_format.h"
#include "model/deployment_model.h"
#include "model/model_loading.h"
#include "platform/buffered_reader.h"
#include "platform/numeric.h"
#include "platform/prompt.h"

namespace velmora {
bool Converter::CountFile(ByteSource& input, std::uint32_t& measurements,
                          std::int32_t& checksum_errors) {
  WalkCounts counts;
  {
    // Closed before the error is looked at: no read may still be running.
    BufferedReader reader(input, io_pool_.Block(BufferedReader::DefaultChunk()), &io_pool_);
    const ConfigBlocks raw = ReadConfigBlocks(reader);
    if (input.Error() != 0) return false;
    // The walk looks at the stop itself; no call per record is needed.
    CountWalk(reader, {raw.SetupBeamCount(), raw.SetupCellCount(), options_.ChecksumControl, stop_},
              counts);
  }
  if (StopRequested() || input.Error() != 0) return false;
  // As ProfileWriter counts: a profile whose checksum fails still takes its
  // measurement number; both counts wrap as its counters do.
  measurements = static_cast<std::uint32_t>(counts.profiles + counts.failed_profiles);
  checksum_errors = static_cast<std::int32_t>(static_cast<std::uint32_t>(counts.failures));
  return true;
}

RecordingResult Converter::ConvertFile(const RecordingJob& job, ByteSource& input,
                                       ByteSink& output) {
  RecordingResult result{FileOutcome::kDone, job.MeasurementCount, 0, job.LastBeams, job.LastCells};
  auto ended = [&result](FileOutcome outcome) {
    result.outcome = outcome;
    return result;
  };
  // A failed read ends the data early; it must not pass for the end.
  auto read_failed = [&] {
    prompt_.ShowFailure(messages::kUnableToRead + job.CurrentPath, input.Error());
    return ended(FileOutcome::kReadFailed);
  };
  // A pipe is read on this thread, in blocks too small for read-ahead, so
  // that a signal interrupts a read that waits for its writer.
  std::optional<BufferedReader> reader;
  if (input.IsRegular()) {
    reader.emplace(input, io_pool_.Block(BufferedReader::DefaultChunk()), &io_pool_);
  } else {
    reader.emplace(input, BufferedReader::kReadAheadMinimum / 2, &io_pool_);
  }
  const ConfigBlocks raw = ReadConfigBlocks(*reader);
  if (input.Error() != 0) return StopRequested() ? ended(FileOutcome::kStopped) : read_failed();
  for (const std::string& text : BlockMessages(raw, job.CurrentPath)) Show(text);

  // The store keeps only valid blocks; the model is loaded from them, and
  // its message box shows where this conversion's messages go.
  const HeaderValues values = HeaderValuesOf(LoadModel(raw, {*clock_, prompt_}).model);
  const HeaderBlockA a = BuildHeaderBlockA(raw, job.file_type, options_.DownOrientation);
  const HeaderBlockB b = BuildHeaderBlockB(raw);
  const HeaderBlockC c = BuildHeaderBlockC(raw, values);

  const std::int32_t beams = OutputBeams(raw.SetupBeamCount());
  const std::int32_t setup_cells = raw.SetupCellCount();
  if (job.appended && (job.LastBeams != beams || job.LastCells != setup_cells)) {
    Show(messages::kAppendMismatch);
    return result;
  }

  ProfileWriter writer({result.MeasurementCount, result.checksum_errors, !job.appended}, output,
                       raw, a, b, c, observer_, [this] { return StopRequested(); });
  RecordWalk(*reader, {raw.SetupBeamCount(), setup_cells, options_.ChecksumControl, stop_}, writer);
  reader.reset();  // no read may still be running when the error is looked at
  if (writer.Stopped() || StopRequested()) return ended(FileOutcome::kStopped);
  if (writer.WriteFailed()) {
    Show(messages::kUnableToWrite + job.OutputPath);
    return ended(FileOutcome::kWriteFailed);
  }
  if (input.Error() != 0) return read_failed();
  result.LastBeams = beams;
  result.LastCells = setup_cells;
  return result;
}

}  // namespace velmora
