// Follows a batch for the user: the wait cursor from start to end and, once
// the batch has run for about a second, a small window naming the recording
// being converted and how far it is. Only painting is let through while it
// shows, so the batch runs exactly as without it.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <string>

#include "convert/converter.h"

class QWidget;
class QDialog;
class QLabel;
class QProgressBar;

namespace velmora::app {

class BatchProgress final : public BatchObserver {
 public:
  explicit BatchProgress(QWidget* parent,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~BatchProgress() override;
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // The number of recordings the next batch is given.
  void SetBatchSize(std::size_t count) { batch_size_ = count; }
  void SetDelay(std::chrono::milliseconds delay) { delay_ = delay; }

  void BatchStarted() override;
  void FileStarted(std::size_t index, const std::string& path) override;
  void Progress(std::uint64_t bytes_read) override;
  void BatchEnded() override;

  // The window's last text; empty when the last batch never showed it.
  QString LastShownText() const { return last_shown_; }

 private:
  void Update(std::uint64_t bytes_read);

  QWidget* parent_;
  std::chrono::milliseconds delay_;
  std::size_t batch_size_ = 0;
  std::size_t index_ = 0;
  std::string path_;
  std::uint64_t file_size_ = 0;
  QElapsedTimer clock_;
  QElapsedTimer since_paint_;
  bool cursor_set_ = false;
  QDialog* window_ = nullptr;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QString last_shown_;
};

}  // namespace velmora::app
