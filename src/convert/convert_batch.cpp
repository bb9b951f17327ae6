#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/messages.h"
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

bool Converter::ConvertSelected(const std::vector<std::string>& selected) {
  if (observer_ != nullptr) observer_->BatchStarted();
  MeasurementCount = 0;
  ChecksumErrorCount = 0;
  FilesConverted = 0;

  std::unique_ptr<ByteSink> output;  // stays open across an appending batch
  std::string open_output;           // the path it was opened under
  auto close_output = [&] {
    if (output && !output->Close() && !write_failure_shown_) {
      Show(std::string(messages::kUnableToWrite) + open_output);
    }
    output.reset();
  };

  bool completed = true;
  for (std::size_t index = 0; index < selected.size(); ++index) {
    if (FilesConverted >= kBatchLimit) break;
    CurrentPath = selected[index];
    const int file_type = FileTypeOf(CurrentPath);
    if (file_type == 0) {
      Show(messages::kInvalidFileType + CurrentPath);
      continue;
    }
    std::unique_ptr<ByteSource> input = files_.OpenRead(CurrentPath);
    if (!input) {
      Show(messages::kUnableToOpen + CurrentPath);
      break;
    }
    if (AppendFiles == 0 || FilesConverted == 0) {
      OutputPath = OutputPathFor(CurrentPath);
      // Opening the output empties it: never when it is the recording itself.
      if (files_.SameFile(OutputPath, CurrentPath)) {
        Show(messages::kSameFile + CurrentPath);
        continue;
      }
      if (files_.Exists(OutputPath) && !prompt_.AskYesNo(OutputPath + messages::kReplaceQuestion)) {
        completed = false;
        break;
      }
      output = files_.OpenWrite(OutputPath);
      if (!output) {
        Show(messages::kUnableToOpen + OutputPath);
        break;
      }
      open_output = OutputPath;
      write_failure_shown_ = false;
    } else if (files_.SameFile(open_output, CurrentPath)) {
      Show(messages::kSameFile + CurrentPath);
      continue;
    }

    if (observer_ != nullptr) observer_->FileStarted(index, CurrentPath);
    ConvertFile(*input, *output, file_type);
    FilesConverted += 1;
    input.reset();
    if (AppendFiles == 0) close_output();
  }
  close_output();

  if (completed) {
    MeasurementsText =
        FormatText(messages::kMeasurementsFormat, {static_cast<std::int32_t>(MeasurementCount)});
    ChecksumErrorsText = FormatText(messages::kChecksumErrorsFormat, {ChecksumErrorCount});
  }
  if (observer_ != nullptr) observer_->BatchEnded();
  return completed;
}

}  // namespace velmora
