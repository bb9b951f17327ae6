// The main dialog: the file list, the three options, Convert and Close, and
// the labels that report the last batch. It takes its message boxes, the
// replace question and the file picker from outside, so tests script them.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/batch_progress.h"
#include "app/file_picker.h"
#include "convert/converter.h"
#include "platform/prompt.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QMenu;

namespace velmora::app {

class FileListCtrl;

class ConverterDialog final : public QDialog {
 public:
  ConverterDialog(Prompt& prompt, FilePicker& picker, QWidget* parent = nullptr);
  ~ConverterDialog() override;

  // The commands of the buttons.
  void AddFiles();
  void RemoveSelected();
  void ConvertSelected();
  // Adds paths as the file picker would have returned them, then sorts.
  void AddPaths(const std::vector<std::string>& paths);
  // Opens the About box modally.
  void ShowAbout();

  FileListCtrl* FileList() const { return list_; }
  const Converter& Engine() const { return converter_; }
  BatchProgress& Progress() { return progress_; }

  // Close, Escape and the close box: the entries go first.
  void reject() override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ShowContextMenu(const QPoint& global_position);
  void ReadOptions();
  void ShowResults();
  void SortAndSelectAll();

  Prompt& prompt_;
  FilePicker& picker_;
  Converter converter_;
  BatchProgress progress_;

  FileListCtrl* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QCheckBox* checksum_ = nullptr;
  QCheckBox* down_ = nullptr;
  QPushButton* convert_ = nullptr;
  QLabel* output_path_ = nullptr;
  QLabel* measurements_ = nullptr;
  QLabel* checksum_errors_ = nullptr;
  QPushButton* close_ = nullptr;
  QCheckBox* append_ = nullptr;
};

// Whether the picker's answer would overflow the file dialog's 1024-character
// result: the directory, then each name, each ended by a zero character, and
// one more zero at the end.
bool ExceedsNameBuffer(const std::vector<std::string>& paths);

}  // namespace velmora::app
