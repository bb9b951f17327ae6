// How the dialog asks the user for recordings. The application uses Qt's
// file dialog; the tests script the answers.
#pragma once

#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace velmora::app {

struct PickResult {
  enum class Outcome {
    kChosen,        // the paths below, in the order the picker returned them
    kCancelled,     // nothing is shown
    kInvalidName,   // "Invalid filename."
    kTooManyFiles,  // "Too many files selected."
    kFailed,        // "File open failed"
  };
  Outcome outcome = Outcome::kCancelled;
  std::vector<std::string> paths;
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  virtual PickResult PickFiles(QWidget* parent) = 0;
};

// The folder of the last files chosen with "Add files...", kept between runs
// in the user's settings; empty when none was kept.
QString LastFolder();
void RememberFolder(const QString& folder);

// Several existing files through QFileDialog, recordings first, all files
// second; it opens in the last folder chosen.
class QtFilePicker final : public FilePicker {
 public:
  PickResult PickFiles(QWidget* parent) override;
};

}  // namespace velmora::app
