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

int Converter::DefaultJobs() {
  // The processors this process may use, not the machine's: under a CPU
  // limit more jobs than processors only take turns.
  return std::min(AvailableProcessors(), 1024);
}

// One call of ConvertSelected: its entries in order, the output being
// written and what the committed outputs hold. The output is a new file
// that takes its name only when it is complete; in an appending batch it
// stays open across the recordings.
class Converter::Batch {
 public:
  Batch(Converter& converter, FileSystem& files, const std::vector<std::string>& selected)
      : converter_(converter), files_(files), selected_(selected) {}

  // The three ways through the entries: each recording converted in its
  // turn into an output of its own, or taken from the conversions run
  // ahead, or all appended to the first one's output.
  BatchResult ConvertInTurn();
  BatchResult ConvertAhead(ConversionsAhead& ahead);
  BatchResult Append();

 private:
  // What becomes of an entry once it has been looked at.
  enum class Next { kConvert, kPass, kEnd };
  // The entry whose turn it is (CurrentPath), its recording opened.
  struct Entry {
    int file_type = 0;
    std::unique_ptr<ByteSource> input;
  };

  // kEnd for a stop (unless `past_stop`), the batch limit or a recording
  // that cannot be opened.
  Next Open(std::size_t index, Entry& entry, bool past_stop = false);
  // Open, then a new output named after the entry, if it may take that
  // name; its turn then starts.
  Next OpenWithOutput(std::size_t index, Entry& entry, bool past_stop = false);
  // Names a new output after the entry and decides whether it may take
  // that name.
  Next ClaimOutput();
  // Whether the entry may be appended to the open output.
  Next NotTheOutput();
  void Started(std::size_t index);

  // A new output of the batch's own for OutputPath; reported when it
  // cannot be created.
  bool CreateOutput();
  void Hold(std::unique_ptr<OutputFile> output);
  // The entry converted by the batch itself into the held output.
  bool ConvertHere(Entry& entry);
  // ConvertHere into a new output, committed.
  bool ConvertAndCommit(Entry& entry);
  // The entry as it was converted ahead.
  bool TakeConverted(AheadResult& converted, Entry& entry);
  void ShowHeld(const std::vector<ShownMessage>& shown);
  // Counts what the recording gave; false, with the output discarded and
  // what was counted for it taken back, when its conversion did not end.
  bool Counted(const RecordingResult& converted);
  // False when the output could not be committed (reported).
  bool Commit();
  void Discard();
  void TakeBack();
  BatchResult Finish();

  Converter& converter_;
  FileSystem& files_;
  const std::vector<std::string>& selected_;
  BatchResult result_;
  BatchResult committed_;             // the counters as the committed outputs leave them
  std::vector<std::string> written_;  // outputs this batch committed
  std::unique_ptr<OutputFile> output_;
  std::string open_output_;  // the name it is written for
  bool declined_ = false;
};

BatchResult Converter::ConvertSelected(const std::vector<std::string>& selected) {
  if (observer_ != nullptr) observer_->BatchStarted();
  BatchResult result;
  if (options_.AppendFiles) {
    result = Batch(*this, files_, selected).Append();
  } else if (options_.jobs > 1 && selected.size() > 1) {
    // One recording gains nothing from jobs and would pay for a worker's
    // buffers. What was converted ahead and not taken is discarded.
    ConversionsAhead ahead(
        selected, files_,
        {options_.ChecksumControl, options_.DownOrientation, clock_, stop_, observer_},
        options_.jobs);
    result = Batch(*this, ahead.Files(), selected).ConvertAhead(ahead);
  } else {
    result = Batch(*this, files_, selected).ConvertInTurn();
  }
  if (observer_ != nullptr) observer_->BatchEnded();
  return result;
}

BatchResult Converter::Batch::ConvertInTurn() {
  for (std::size_t index = 0; index < selected_.size(); ++index) {
    Entry entry;
    const Next next = OpenWithOutput(index, entry);
    if (next == Next::kPass) continue;
    if (next == Next::kEnd || !ConvertAndCommit(entry)) break;
  }
  return Finish();
}

BatchResult Converter::Batch::ConvertAhead(ConversionsAhead& ahead) {
  for (std::size_t index = 0; index < selected_.size(); ++index) {
    Entry entry;
    // Complete before a stop, its turn still comes where that is asked for.
    const bool past_stop = converter_.options_.commit_finished_at_stop &&
                           converter_.StopRequested() && ahead.FinishedBeforeStop(index);
    const Next next = OpenWithOutput(index, entry, past_stop);
    if (next == Next::kPass) continue;
    if (next == Next::kEnd) break;
    // A wait for the conversion ahead is this entry's turn.
    AheadResult converted =
        ahead.Take(index, result_.MeasurementCount, kBatchLimit - result_.FilesConverted);
    if (!(converted.usable ? TakeConverted(converted, entry) : ConvertAndCommit(entry))) break;
  }
  return Finish();
}

BatchResult Converter::Batch::Append() {
  for (std::size_t index = 0; index < selected_.size(); ++index) {
    Entry entry;
    // The first recording converted names the output.
    const bool first = result_.FilesConverted == 0;
    Next next = Open(index, entry);
    if (next == Next::kConvert) next = first ? ClaimOutput() : NotTheOutput();
    if (next == Next::kPass) continue;
    if (next == Next::kEnd) break;
    Started(index);
    if ((first && !CreateOutput()) || !ConvertHere(entry)) break;
  }
  if (output_) {
    // Complete unless the batch was stopped.
    if (result_.stopped || converter_.StopRequested()) {
      result_.stopped = true;
      Discard();
    } else {
      Commit();
    }
  }
  return Finish();
}

Converter::Batch::Next Converter::Batch::Open(std::size_t index, Entry& entry, bool past_stop) {
  if (!past_stop && converter_.StopRequested()) {
    result_.stopped = true;
    return Next::kEnd;
  }
  if (result_.FilesConverted >= kBatchLimit) return Next::kEnd;
  const std::string& path = result_.CurrentPath = selected_[index];
  entry.file_type = FileTypeOf(path);
  if (entry.file_type == 0) {
    converter_.Show(messages::kInvalidFileType + path);
    return Next::kPass;
  }
  int error = 0;
  entry.input = files_.OpenRead(path, error);
  if (!entry.input) {
    converter_.prompt_.ShowFailure(messages::kUnableToOpen + path, error);
    return Next::kEnd;
  }
  return Next::kConvert;
}

Converter::Batch::Next Converter::Batch::OpenWithOutput(std::size_t index, Entry& entry,
                                                        bool past_stop) {
  Next next = Open(index, entry, past_stop);
  if (next == Next::kConvert) next = ClaimOutput();
  if (next == Next::kConvert) Started(index);
  return next;
}

Converter::Batch::Next Converter::Batch::ClaimOutput() {
  const std::string& path = result_.CurrentPath;
  const std::string& output = result_.OutputPath =
      converter_.output_path_.empty() ? OutputPathFor(path) : converter_.output_path_;
  // The output replaces its name: never when that is the recording.
  if (files_.SameFile(output, path)) {
    converter_.Show(messages::kSameFile + path);
    return Next::kPass;
  }
  // A link, even one that leads nowhere, is a file that exists.
  const bool exists = files_.Examine(output) != EntryKind::kMissing;
  // Nor what an earlier entry of this batch wrote there (a name that is
  // missing cannot be one).
  if (exists && std::any_of(written_.begin(), written_.end(), [&](const std::string& done) {
        return files_.SameEntry(output, done);
      })) {
    converter_.Show(messages::kAlreadyWritten + output);
    return Next::kPass;
  }
  // Past a stop, nothing is replaced and nobody is asked.
  if (exists && converter_.options_.commit_finished_at_stop && converter_.StopRequested()) {
    result_.stopped = true;
    return Next::kEnd;
  }
  if (exists && !converter_.prompt_.AskYesNo(output + messages::kReplaceQuestion)) {
    // A stop while the question was open is a stop, not an answer.
    (converter_.StopRequested() ? result_.stopped : declined_) = true;
    return Next::kEnd;
  }
  return Next::kConvert;
}

Converter::Batch::Next Converter::Batch::NotTheOutput() {
  // Committing the appended output would replace this recording.
  if (files_.SameFile(open_output_, result_.CurrentPath)) {
    converter_.Show(messages::kSameFile + result_.CurrentPath);
    return Next::kPass;
  }
  return Next::kConvert;
}

void Converter::Batch::Started(std::size_t index) {
  if (converter_.observer_ != nullptr) {
    converter_.observer_->FileStarted(index, result_.CurrentPath);
  }
}

bool Converter::Batch::CreateOutput() {
  int error = 0;
  Hold(files_.CreateOutput(result_.OutputPath, &converter_.io_pool_, error));
  if (!output_) {
    converter_.prompt_.ShowFailure(messages::kUnableToOpen + result_.OutputPath, error);
  }
  return output_ != nullptr;
}

void Converter::Batch::Hold(std::unique_ptr<OutputFile> output) {
  output_ = std::move(output);
  open_output_ = result_.OutputPath;
}

bool Converter::Batch::ConvertHere(Entry& entry) {
  RecordingJob job;
  job.CurrentPath = result_.CurrentPath;
  job.OutputPath = result_.OutputPath;
  job.file_type = entry.file_type;
  job.MeasurementCount = result_.MeasurementCount;
  job.appended = converter_.options_.AppendFiles && result_.FilesConverted >= 1;
  job.LastBeams = result_.LastBeams;
  job.LastCells = result_.LastCells;
  const RecordingResult converted = converter_.ConvertFile(job, *entry.input, *output_);
  entry.input.reset();
  return Counted(converted);
}

bool Converter::Batch::ConvertAndCommit(Entry& entry) {
  return CreateOutput() && ConvertHere(entry) && Commit();
}

bool Converter::Batch::TakeConverted(AheadResult& converted, Entry& entry) {
  if (converted.create_failed) {
    converter_.prompt_.ShowFailure(messages::kUnableToOpen + result_.OutputPath,
                                   converted.create_error);
    return false;
  }
  Hold(std::move(converted.output));
  const bool keep = converter_.options_.commit_finished_at_stop && converted.finished_before_stop;
  if (converter_.StopRequested() && !keep) {
    // Asked for before this entry's turn ended, the stop would have ended
    // its own conversion: it is converted again, seeing the stop.
    return ConvertAndCommit(entry);
  }
  ShowHeld(converted.messages);
  entry.input.reset();
  return Counted(converted.converted) && Commit();
}

void Converter::Batch::ShowHeld(const std::vector<ShownMessage>& shown) {
  for (const ShownMessage& message : shown) {
    if (message.failure) {
      converter_.prompt_.ShowFailure(message.text, message.system_error);
    } else {
      converter_.Show(message.text);
    }
  }
}

bool Converter::Batch::Counted(const RecordingResult& converted) {
  if (converted.outcome != FileOutcome::kDone) {
    Discard();
    result_.stopped = converted.outcome == FileOutcome::kStopped;
    return false;
  }
  result_.MeasurementCount = converted.MeasurementCount;
  result_.ChecksumErrorCount = AddWrap32(result_.ChecksumErrorCount, converted.checksum_errors);
  result_.LastBeams = converted.LastBeams;
  result_.LastCells = converted.LastCells;
  result_.FilesConverted += 1;
  return true;
}

bool Converter::Batch::Commit() {
  const bool ok = output_->Commit();
  if (!ok) converter_.Show(std::string(messages::kUnableToWrite) + open_output_);
  if (output_->Published()) {
    written_.push_back(open_output_);
    committed_ = result_;
    committed_.OutputPath = open_output_;
  } else {
    result_.discarded_output = open_output_;
    TakeBack();
  }
  output_.reset();
  return ok;
}

void Converter::Batch::Discard() {
  result_.discarded_output = open_output_;
  output_->Discard();
  output_.reset();
  TakeBack();
}

void Converter::Batch::TakeBack() {
  result_.MeasurementCount = committed_.MeasurementCount;
  result_.ChecksumErrorCount = committed_.ChecksumErrorCount;
  result_.FilesConverted = committed_.FilesConverted;
  result_.LastBeams = committed_.LastBeams;
  result_.LastCells = committed_.LastCells;
  result_.OutputPath = committed_.OutputPath;
}

BatchResult Converter::Batch::Finish() {
  result_.written_outputs = written_;
  result_.completed = !declined_ && !result_.stopped;
  if (result_.completed) {
    result_.MeasurementsText = FormatText(messages::kMeasurementsFormat,
                                          {static_cast<std::int32_t>(result_.MeasurementCount)});
    result_.ChecksumErrorsText =
        FormatText(messages::kChecksumErrorsFormat, {result_.ChecksumErrorCount});
  }
  return std::move(result_);
}

}  // namespace velmora
