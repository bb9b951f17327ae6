#include "app/batch_progress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/dialog_units.h"
#include "app/local_path.h"
#include "app/texts.h"

namespace velmora::app {
namespace {

constexpr int kBarSteps = 1000;
constexpr qint64 kRepaintMs = 100;

}  // namespace

BatchProgress::BatchProgress(QWidget* parent, std::chrono::milliseconds delay)
    : parent_(parent), delay_(delay) {}

BatchProgress::~BatchProgress() {
  if (cursor_set_) QGuiApplication::restoreOverrideCursor();
  delete window_;
}

void BatchProgress::BatchStarted() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_set_ = true;
  last_shown_.clear();
  index_ = 0;
  path_.clear();
  file_size_ = 0;
  clock_.start();
}

void BatchProgress::FileStarted(std::size_t index, const std::string& path) {
  index_ = index;
  path_ = path;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  file_size_ = error ? 0 : static_cast<std::uint64_t>(size);
  Update(0);
}

void BatchProgress::Progress(std::uint64_t bytes_read) {
  Update(bytes_read);
}

void BatchProgress::Update(std::uint64_t bytes_read) {
  if (window_ == nullptr || !window_->isVisible()) {
    if (clock_.elapsed() < delay_.count()) return;
    if (window_ == nullptr) {
      window_ = new QDialog(parent_, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
      window_->setObjectName(QStringLiteral("batchProgress"));
      window_->setWindowTitle(QString::fromUtf8(texts::kAppName));
      auto* layout = new QVBoxLayout(window_);
      label_ = new QLabel(window_);
      label_->setTextFormat(Qt::PlainText);
      label_->setObjectName(QStringLiteral("batchProgressText"));
      bar_ = new QProgressBar(window_);
      bar_->setRange(0, kBarSteps);
      layout->addWidget(label_);
      layout->addWidget(bar_);
      const DialogUnits du(window_->font());
      window_->setMinimumWidth(du.X(220));
    }
    window_->show();
    since_paint_.invalidate();
  }
  const bool first_paint = !since_paint_.isValid();
  if (!first_paint && since_paint_.elapsed() < kRepaintMs && bytes_read != 0) return;

  const std::size_t count = std::max(batch_size_, index_ + 1);
  last_shown_ =
      QStringLiteral("Converting %1 of %2:\n%3").arg(index_ + 1).arg(count).arg(ToQString(path_));
  label_->setText(last_shown_);
  const double done =
      file_size_ == 0
          ? 0.0
          : std::min(1.0, static_cast<double>(bytes_read) / static_cast<double>(file_size_));
  bar_->setValue(static_cast<int>(done * kBarSteps));
  // Paint only: clicks and keys wait until the batch is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_paint_.start();
}

void BatchProgress::BatchEnded() {
  if (window_ != nullptr) window_->hide();
  if (cursor_set_) {
    QGuiApplication::restoreOverrideCursor();
    cursor_set_ = false;
  }
}

}  // namespace velmora::app
