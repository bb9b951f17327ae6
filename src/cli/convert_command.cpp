#include "cli/convert_command.h"

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/error_json.h"
#include "cli/json_writer.h"
#include "cli/left_temporaries_report.h"
#include "cli/message_output.h"
#include "cli/progress_line.h"
#include "cli/read_progress.h"
#include "cli/stop_signals.h"
#include "convert/converter.h"
#include "convert/messages.h"
#include "convert/recording_order.h"
#include "platform/file_system.h"
#include "platform/prompt.h"
#include "platform/stop_signal.h"

namespace velmora::cli {
namespace {

// Shows every message on standard error as it comes, and answers the
// replace question from the options or the terminal.
class TerminalPrompt final : public Prompt {
 public:
  // `hints`: the readable report, which says after a refused file what
  // the tool takes.
  TerminalPrompt(std::ostream& err, std::istream& in, std::optional<bool> answer, bool interactive,
                 bool hints, ProgressLine& line)
      : err_(err),
        in_(in),
        answer_(answer),
        interactive_(interactive),
        hints_(hints),
        line_(line) {}

  std::vector<std::string> messages;  // every one, as the dialog shows them
  std::vector<std::string> questions;

  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    if (ShownBefore(text)) return;
    PrintMessage(err_, text);
    if (hints_ && text.starts_with(messages::kInvalidFileType)) {
      Hint(text.substr(sizeof messages::kInvalidFileType - 1));
    }
  }
  // The system's reason follows the path on the terminal; the message
  // itself stays as the dialog shows it.
  void ShowFailure(const std::string& text, int system_error) override {
    messages.push_back(text);
    if (ShownBefore(text)) return;
    PrintFailure(err_, text, system_error);
  }

  // From here on the batch converts: what the ordering reported stays
  // reported once.
  void OrderingEnded() { ordering_ = false; }

  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    if (answer_) return *answer_;
    if (!interactive_) return false;  // nobody to ask: keep the file
    err_ << ForTerminal(question) << " [y/N] " << std::flush;
    std::string reply;
    const bool answered = static_cast<bool>(std::getline(in_, reply));
    line_.AtLineStart();  // the answer's Enter ended the question's line
    if (!answered) return false;
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
  }

 private:
  // The ordering reports an unreadable file at every comparison, and the
  // conversion again when it reaches the file: the terminal shows it once.
  // Messages of the conversion itself are each an event of their own.
  bool ShownBefore(const std::string& text) {
    if (ordering_shown_.contains(text)) return true;
    if (ordering_) ordering_shown_.insert(text);
    return false;
  }

  void Hint(const std::string& path) {
    if (!types_named_) err_ << "velmora-cli converts .hbx, .hby and .hbz recordings\n";
    types_named_ = true;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      err_ << path << " is a folder; `velmora-cli archive` converts the recordings in a folder\n";
    }
  }

  std::ostream& err_;
  std::istream& in_;
  std::optional<bool> answer_;
  bool interactive_;
  bool hints_;
  ProgressLine& line_;
  bool ordering_ = true;
  std::set<std::string> ordering_shown_;
  bool types_named_ = false;
};

// The batch's place for the progress line: entries done of the total, and
// the bytes of the entries before the current one with those it has read.
class BatchCounts final : public BatchObserver {
 public:
  BatchCounts(ProgressLine& line, const std::vector<std::string>& order) : line_(line) {
    for (const std::string& path : order) sizes_.push_back(RegularFileSize(path));
    counts_.items_total = order.size() > 1 ? order.size() : 0;  // one: nothing to count
    for (const std::uint64_t size : sizes_) counts_.bytes_total += size;
  }

  void FileStarted(std::size_t index, const std::string& path) override {
    base_ = 0;
    for (std::size_t i = 0; i < index && i < sizes_.size(); ++i) base_ += sizes_[i];
    counts_.items_done = index;
    counts_.bytes_done = base_;
    counts_.name = path;
    line_.Set(counts_);
  }
  void Progress(std::uint64_t bytes_read) override {
    counts_.bytes_done = base_ + bytes_read;
    line_.Set(counts_);
  }

 private:
  ProgressLine& line_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t base_ = 0;
  ProgressCounts counts_;
};

void WriteStrings(JsonWriter& json, const char* key, const std::vector<std::string>& values) {
  json.Key(key).BeginArray();
  for (const std::string& v : values) json.String(v);
  json.EndArray();
}

// The batch's result; a stopped batch says so beside its counters, so that
// a script reads a document on that path too.
void WriteResultJson(std::ostream& out, const std::vector<std::string>& order,
                     const TerminalPrompt& prompt, const BatchResult& batch) {
  JsonWriter json(out);
  json.BeginObject();
  WriteStrings(json, "order", order);
  WriteStrings(json, "messages", prompt.messages);
  WriteStrings(json, "questions", prompt.questions);
  json.Key("completed").Bool(batch.completed);
  json.Key("MeasurementCount").UInt(batch.MeasurementCount);
  json.Key("ChecksumErrorCount").Int(batch.ChecksumErrorCount);
  json.Key("FilesConverted").Int(batch.FilesConverted);
  json.Key("OutputPath").String(batch.OutputPath);
  json.Key("MeasurementsText").String(batch.MeasurementsText);
  json.Key("ChecksumErrorsText").String(batch.ChecksumErrorsText);
  if (batch.stopped) {
    json.Key("stopped").Bool(true).Key("left_unchanged").String(batch.discarded_output);
  }
  json.EndObject();
  json.Finish();
}

}  // namespace

int RunConvert(const ConvertOptions& options, std::ostream& out, std::ostream& err,
               std::istream& in, bool interactive, bool show_progress) {
  std::vector<std::string> outputs;
  for (const std::string& file : options.files) {
    if (FileTypeOf(file) != 0) outputs.push_back(OutputPathFor(file));
  }
  ReportLeftTemporaries(outputs, ".adp", options.clean_temporary, err);

  const StopSignalHandlers handlers;
  const int status =
      RunConvertBatch(options, CommandStop(), out, err, in, interactive, show_progress);
  if (status != kConvertStopped) return status;
  const int number = StopSignalNumber();
  return 128 + (number != 0 ? number : SIGINT);
}

int RunConvertBatch(const ConvertOptions& options, StopSignal& stop, std::ostream& command_out,
                    std::ostream& command_err, std::istream& in, bool interactive,
                    bool show_progress) {
  ProgressLine line(command_err, command_out, show_progress);
  std::ostream& out = line.Out();
  std::ostream& err = line.Err();
  if (Converter::BeyondBatchLimit(options.files.size())) {
    err << Converter::BatchLimitRefusal() << "\n";
    if (options.json) WriteUsageErrorJson(out, Converter::BatchLimitRefusal());
    return kConvertRefused;
  }
  LocalFiles files(&stop);

  TerminalPrompt prompt(err, in, options.overwrite, interactive, !options.json, line);
  std::vector<std::string> order = options.files;
  if (!options.keep_order) SortChronologically(order, prompt, files);
  prompt.OrderingEnded();

  Converter converter(prompt, files);
  converter.SetOptions({!options.no_checksum, options.down, options.append, options.jobs});
  converter.SetStopSignal(&stop);
  std::optional<BatchCounts> progress;
  if (show_progress) converter.SetObserver(&progress.emplace(line, order));
  const BatchResult batch = converter.ConvertSelected(order);
  const bool completed = batch.completed;

  if (batch.stopped) {
    err << "Interrupted";
    if (!batch.discarded_output.empty()) {
      err << ": " << batch.discarded_output << " left unchanged";
    }
    err << std::endl;
    if (options.json) WriteResultJson(out, order, prompt, batch);
    return kConvertStopped;
  }
  if (!completed) {
    err << "Kept " << batch.OutputPath << ": it already exists; --overwrite replaces it"
        << std::endl;
  }

  if (options.json) {
    WriteResultJson(out, order, prompt, batch);
  } else if (completed) {
    // A batch ended by "Unable to open" may leave OutputPath naming an
    // output it never wrote: one it could not create, or one it skipped.
    // A batch that converted nothing names no output: only the counters.
    const bool unopened =
        !prompt.messages.empty() && prompt.messages.back().starts_with(messages::kUnableToOpen);
    const std::string& named = unopened ? batch.WrittenOutput() : batch.OutputPath;
    if (batch.FilesConverted > 0 && !named.empty()) out << named << "\n";
    out << batch.MeasurementsText << "\n" << batch.ChecksumErrorsText << "\n";
  }
  return completed && prompt.messages.empty() ? 0 : 1;
}

}  // namespace velmora::cli
