// The main dialog: the file list, the three options, Convert and Close, and
// the labels that report the last batch. It takes its message boxes, the
// replace question and the file picker from outside, so tests script them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/batch_progress.h"
#include "app/file_picker.h"
#include "convert/converter.h"
#include "platform/prompt.h"
#include "platform/stop_signal.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QMenu;

namespace velmora::app {

class ElidedLabel;
class FileListCtrl;

// The prompt of a batch: the progress window hides while a box is open.
class BatchPrompt final : public Prompt {
 public:
  BatchPrompt(Prompt& prompt, BatchProgress& progress) : prompt_(prompt), progress_(progress) {}
  void ShowMessage(const std::string& text) override;
  void ShowFailure(const std::string& text, int system_error) override;
  bool AskYesNo(const std::string& question) override;
  // Forgets a "Yes to all" or "No to all" of an earlier batch.
  void NewBatch() { to_all_.reset(); }

 private:
  Prompt& prompt_;
  BatchProgress& progress_;
  // The replace questions' answer for the rest of the batch, once given.
  std::optional<bool> to_all_;
};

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
  // Opens a deployment planner window of the dialog's own, from the
  // defaults of family 0.
  void ShowPlanner();

  FileListCtrl* FileList() const { return list_; }
  const Converter& Engine() const { return converter_; }
  BatchProgress& Progress() { return progress_; }
  // Recordings converted ahead of their turn on worker threads (1: none).
  void SetJobs(int jobs);

  // Whether a batch is running (events are processed while it runs).
  bool Converting() const { return converting_; }
  // Stops the running batch at the next record: the output being written
  // is discarded, those finished before stay.
  void CancelBatch();

  // Close, Escape and the close box: the entries go first. During a batch
  // they ask whether to cancel it, and close once it has stopped.
  void reject() override;
  // Closing by any other way during a batch stops the batch first.
  void done(int result) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void ShowContextMenu(const QPoint& global_position);
  void ReadOptions();
  void ShowResults(const BatchResult& batch);
  void ShowCancelled(const BatchResult& batch, const std::vector<std::string>& selected);
  void SetResultTexts(const QString& output, const QString& measurements,
                      const QString& checksum_errors);
  void SetBusy(bool busy);
  // Escape or a close box during a batch; `closing` for the dialog's own.
  void AskToCancel(bool closing);
  void SortAndSelectAll();
  // Adds to the list and says which paths it had no room for.
  void AddToList(const std::vector<std::string>& paths);

  Prompt& prompt_;
  FilePicker& picker_;
  BatchProgress progress_;
  BatchPrompt batch_prompt_;
  Converter converter_;
  StopSignal stop_;
  bool converting_ = false;
  bool asking_cancel_ = false;
  // What closing asked for while the batch ran, done once it has stopped.
  std::optional<int> close_after_batch_;
  QPointer<QWidget> focus_before_batch_;

  FileListCtrl* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QCheckBox* checksum_ = nullptr;
  QCheckBox* down_ = nullptr;
  QPushButton* convert_ = nullptr;
  ElidedLabel* output_path_ = nullptr;
  QLabel* measurements_ = nullptr;
  QLabel* checksum_errors_ = nullptr;
  QPushButton* close_ = nullptr;
  QCheckBox* append_ = nullptr;
  QPushButton* plan_ = nullptr;
};

}  // namespace velmora::app
