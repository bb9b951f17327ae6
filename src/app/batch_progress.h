// Follows a batch for the user: the wait cursor from start to end and, once
// the batch has worked for about a second without a question or message
// open, a small window naming the recording being converted, how far that
// file and the whole batch are, and a Cancel button. Events are let through
// while the batch runs, so Cancel, Escape and the close boxes are heard;
// the dialog keeps its own controls disabled meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/converter.h"

class QWidget;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora::app {

class ElidedLabel;

class BatchProgress final : public BatchObserver {
 public:
  explicit BatchProgress(QWidget* parent,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~BatchProgress() override;
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // The recordings the next batch is given; their sizes make the batch's bar.
  void SetBatch(const std::vector<std::string>& paths);
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }
  // `cancel` for the Cancel button, `ask_cancel` for Escape and the close box.
  void SetCancelHandlers(std::function<void()> cancel, std::function<void()> ask_cancel) {
    cancel_ = std::move(cancel);
    ask_cancel_ = std::move(ask_cancel);
  }
  // A question or message box opens: the window hides. When it closes the
  // delay starts again, so the window shows only for work, never behind a box.
  void Pause();
  void Resume();
  // A stop was requested: Cancel has been heard.
  void Cancelling();

  void BatchStarted() override;
  void FileStarted(std::size_t index, const std::string& path) override;
  void Progress(std::uint64_t bytes_read) override;
  void BatchEnded() override;

  // The window's last text; empty when the last batch never showed it.
  QString LastShownText() const { return last_shown_; }
  // How far the current file and the whole batch are, in per mille.
  int LastFileShare() const { return last_file_share_; }
  int LastBatchShare() const { return last_batch_share_; }
  // The window, once it has been shown; nullptr before.
  QDialog* Window() const { return window_; }

 private:
  void Update(std::uint64_t bytes_read);
  void CreateWindow();

  QWidget* parent_;
  std::chrono::milliseconds delay_;
  std::function<void()> cancel_;
  std::function<void()> ask_cancel_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t batch_bytes_ = 0;
  std::size_t index_ = 0;
  std::string path_;
  std::uint64_t done_before_ = 0;  // bytes of the entries before this one
  std::uint64_t file_size_ = 0;    // bytes of this entry, found when it starts
  std::uint64_t bytes_read_ = 0;
  QElapsedTimer clock_;
  QElapsedTimer since_paint_;
  bool running_ = false;
  int paused_ = 0;
  bool cursor_set_ = false;
  QDialog* window_ = nullptr;
  ElidedLabel* label_ = nullptr;
  ElidedLabel* folder_ = nullptr;
  QProgressBar* file_bar_ = nullptr;
  QProgressBar* batch_bar_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QString last_shown_;
  int last_file_share_ = 0;
  int last_batch_share_ = 0;
};

}  // namespace velmora::app
