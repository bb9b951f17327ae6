#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "convert/conversions_ahead.h"
#include "convert/converter.h"
#include "convert/messages.h"
#include "platform/numeric.h"
#include "platform/processors.h"
#include "platform/text_format.h"

namespace velmora {

int FileTypeOf(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find(".hbx") != std::string::npos) return 3;
  if (lower.find(".hbz") != std::string::npos) return 5;
  if (lower.find(".hby") != std::string::npos) return 2;
  return 0;
}

std::string OutputPathFor(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".adp";
}

std::int32_t Converter::DefaultJobs() {
  // The processors this process may use, not the machine's: under a CPU
  // limit more jobs than processors only take turns.
  return static_cast<std::int32_t>(std::min(AvailableProcessors(), 1024));
}

bool Converter::ConvertSelected(const std::vector<std::string>& selected) {
  if (observer_ != nullptr) observer_->BatchStarted();
  MeasurementCount = 0;
  ChecksumErrorCount = 0;
  FilesConverted = 0;
  stopped_ = false;
  discarded_output_.clear();

  // Without appending, each recording goes into an output of its own and can
  // be converted ahead of its turn; the batch takes the conversion in turn.
  std::unique_ptr<ConversionsAhead> ahead;
  // One recording gains nothing from jobs and would pay for a worker's buffers.
  if (AppendFiles == 0 && Jobs > 1 && selected.size() > 1) {
    ahead = std::make_unique<ConversionsAhead>(
        selected, files_,
        ConversionsAhead::Options{ChecksumControl, DownOrientation, clock_, stop_, observer_},
        Jobs);
  }
  FileSystem& files = ahead ? ahead->Files() : files_;

  // The output being written: a new file that takes its name only when it is
  // complete. In an appending batch it stays open across the recordings.
  std::unique_ptr<OutputFile> output;
  std::string open_output;  // the name it is written for
  // What the batch shows is what was really committed: an output that fails
  // takes back what was counted for it.
  struct Committed {
    std::uint32_t measurements;
    std::int32_t checksum_errors;
    std::int32_t files;
    std::int32_t last_beams;
    std::int32_t last_cells;
    std::string output_path;
  };
  Committed committed{0, 0, 0, LastBeams, LastCells, OutputPath};
  auto take_back = [&] {
    MeasurementCount = committed.measurements;
    ChecksumErrorCount = committed.checksum_errors;
    FilesConverted = committed.files;
    LastBeams = committed.last_beams;
    LastCells = committed.last_cells;
    OutputPath = committed.output_path;
  };
  std::vector<std::string> written;  // outputs this batch committed
  auto discard_output = [&] {
    discarded_output_ = open_output;
    output->Discard();
    output.reset();
    take_back();
  };
  // False when the output could not be committed (reported).
  auto commit_output = [&] {
    const bool ok = output->Commit();
    if (!ok) Show(std::string(messages::kUnableToWrite) + open_output);
    if (output->Published()) {
      written.push_back(open_output);
      committed = {MeasurementCount, ChecksumErrorCount, FilesConverted,
                   LastBeams,        LastCells,          open_output};
    } else {
      discarded_output_ = open_output;
      take_back();
    }
    output.reset();
    return ok;
  };

  // A new output of the batch's own for OutputPath; reported when it
  // cannot be created.
  auto create_output = [&] {
    int error = 0;
    output = files.CreateOutput(OutputPath, &io_pool_, error);
    if (!output) prompt_.ShowFailure(messages::kUnableToOpen + OutputPath, error);
    return output != nullptr;
  };

  bool declined = false;
  for (std::size_t index = 0; index < selected.size(); ++index) {
    if (StopRequested()) {
      stopped_ = true;
      break;
    }
    if (FilesConverted >= kBatchLimit) break;
    CurrentPath = selected[index];
    const int file_type = FileTypeOf(CurrentPath);
    if (file_type == 0) {
      Show(messages::kInvalidFileType + CurrentPath);
      continue;
    }
    int error = 0;
    AheadResult converted;  // this entry's conversion, when done ahead
    std::unique_ptr<ByteSource> input = files.OpenRead(CurrentPath, error);
    if (!input) {
      prompt_.ShowFailure(messages::kUnableToOpen + CurrentPath, error);
      break;
    }
    if (AppendFiles == 0 || FilesConverted == 0) {
      OutputPath = OutputPathFor(CurrentPath);
      // The output replaces its name: never when that is the recording.
      if (files.SameFile(OutputPath, CurrentPath)) {
        Show(messages::kSameFile + CurrentPath);
        continue;
      }
      // A link, even one that leads nowhere, is a file that exists.
      const bool exists = files.Examine(OutputPath) != EntryKind::kMissing;
      // Nor what an earlier entry of this batch wrote there (a name that is
      // missing cannot be one).
      if (exists && std::any_of(written.begin(), written.end(), [&](const std::string& done) {
            return files.SameEntry(OutputPath, done);
          })) {
        Show(messages::kAlreadyWritten + OutputPath);
        continue;
      }
      if (exists && !prompt_.AskYesNo(OutputPath + messages::kReplaceQuestion)) {
        // A stop while the question was open is a stop, not an answer.
        (StopRequested() ? stopped_ : declined) = true;
        break;
      }
      // Its turn has come: a wait for the conversion ahead is this entry's.
      if (observer_ != nullptr) observer_->FileStarted(index, CurrentPath);
      if (ahead) converted = ahead->Take(index, MeasurementCount, kBatchLimit - FilesConverted);
      if (converted.usable && converted.create_failed) {
        prompt_.ShowFailure(messages::kUnableToOpen + OutputPath, converted.create_error);
        break;
      }
      if (converted.usable) {
        output = std::move(converted.output);
      } else if (!create_output()) {
        break;
      }
      open_output = OutputPath;
    } else if (files.SameFile(open_output, CurrentPath)) {
      // Committing the appended output would replace this recording.
      Show(messages::kSameFile + CurrentPath);
      continue;
    } else if (observer_ != nullptr) {
      observer_->FileStarted(index, CurrentPath);
    }

    if (converted.usable && StopRequested()) {
      // Asked for before this entry's turn ended, the stop would have ended
      // its own conversion: it is converted again, seeing the stop.
      converted = {};
      if (!create_output()) break;
    }
    FileOutcome outcome = FileOutcome::kDone;
    if (converted.usable) {
      for (const ShownMessage& shown : converted.messages) {
        if (shown.failure) {
          prompt_.ShowFailure(shown.text, shown.system_error);
        } else {
          Show(shown.text);
        }
      }
      MeasurementCount = converted.measurement_count;
      ChecksumErrorCount = AddWrap32(ChecksumErrorCount, converted.checksum_errors);
      if (converted.outcome == FileOutcome::kDone) {
        LastBeams = converted.last_beams;
        LastCells = converted.last_cells;
      }
      outcome = converted.outcome;
    } else {
      outcome = ConvertFile(*input, *output, file_type);
    }
    input.reset();
    if (outcome != FileOutcome::kDone) {
      discard_output();
      stopped_ = outcome == FileOutcome::kStopped;
      break;
    }
    FilesConverted += 1;
    if (AppendFiles == 0 && !commit_output()) break;
  }
  if (output) {
    // The appended output: complete unless the batch was stopped.
    if (stopped_ || StopRequested()) {
      stopped_ = true;
      discard_output();
    } else {
      commit_output();
    }
  }

  ahead.reset();  // what was converted ahead and not taken is discarded

  const bool completed = !declined && !stopped_;
  if (completed) {
    MeasurementsText =
        FormatText(messages::kMeasurementsFormat, {static_cast<std::int32_t>(MeasurementCount)});
    ChecksumErrorsText = FormatText(messages::kChecksumErrorsFormat, {ChecksumErrorCount});
  }
  if (observer_ != nullptr) observer_->BatchEnded();
  return completed;
}

}  // namespace velmora
