/*
 * Shows a running batch to the user: an override cursor for its whole length and, once the work
 * has outlasted the delay, a window with one bar for the file and one for the batch. SetBatch
 * comes first, because BatchStarted and FileStarted read the sizes it gathers. FileStarted and
 * Progress both lead to Update, which computes the shares, decides whether to show or repaint the
 * window, and then runs the event loop. The cancel handlers can therefore run inside those calls,
 * while the converter is still on the stack.
 */
#include "app/batch_progress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/dialog_units.h"
#include "app/elided_label.h"
#include "app/local_path.h"
#include "app/texts.h"

namespace velmora::app {
namespace {

// Both bars and the shares kept for the accessors use this scale, so 1000 is a full bar.
constexpr int kBarSteps = 1000;
// Limits a visible window to about ten repaints a second; a new file is exempt, since FileStarted
// invalidates the timer.
constexpr qint64 kRepaintMs = 100;

// A file whose size cannot be read counts as 0 bytes instead of throwing, so it adds nothing to
// the batch's total.
std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Divides as double, so a large `part` cannot overflow by being scaled first. The result is cut
// off, not rounded (2 of 3 gives 666), a part beyond the whole stays at 1000, and an empty whole
// gives 0.
int Share(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return 0;
  const double done = std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
  return static_cast<int>(done * kBarSteps);
}

// Escape and the close box ask the dialog instead of closing the window.
class ProgressWindow final : public QDialog {
 public:
  // Keeps a reference to the owner's handler, not a copy, so one set after the window was built
  // still takes effect. The function must outlive the window.
  ProgressWindow(QWidget* parent, std::function<void()>& on_reject)
      : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                            Qt::WindowCloseButtonHint),
        on_reject_(on_reject) {}
  // QDialog sends both Escape and the close box here. The base method is not called, so the window
  // stays up until BatchProgress hides it.
  void reject() override {
    if (on_reject_) on_reject_();
  }

 private:
  std::function<void()>& on_reject_;
};

}  // namespace

BatchProgress::BatchProgress(QWidget* parent, std::chrono::milliseconds delay)
    : parent_(parent), delay_(delay) {}

// Gives the cursor back if the batch never reached BatchEnded. The window is a child of `parent_`,
// so this object has to go before the parent does, or the window would be deleted twice.
BatchProgress::~BatchProgress() {
  if (cursor_set_) QGuiApplication::restoreOverrideCursor();
  delete window_;
}

// The sizes stand in the order of the paths, because FileStarted looks them up by the entry's
// index.
void BatchProgress::SetBatch(const std::vector<std::string>& paths) {
  sizes_.clear();
  batch_bytes_ = 0;
  for (const std::string& path : paths) {
    sizes_.push_back(SizeOf(path));
    batch_bytes_ += sizes_.back();
  }
}

// Called from Update when the window is first due; later batches reuse the same window.
void BatchProgress::CreateWindow() {
  window_ = new ProgressWindow(parent_, ask_cancel_);
  window_->setObjectName(QStringLiteral("batchProgress"));
  window_->setWindowTitle(QString::fromUtf8(texts::kAppName));
  auto* layout = new QVBoxLayout(window_);
  label_ = new ElidedLabel(window_);
  label_->setObjectName(QStringLiteral("batchProgressText"));
  folder_ = new ElidedLabel(window_);
  folder_->setObjectName(QStringLiteral("batchProgressFolder"));
  file_bar_ = new QProgressBar(window_);
  file_bar_->setObjectName(QStringLiteral("fileProgressBar"));
  file_bar_->setRange(0, kBarSteps);
  file_bar_->setFormat(QString::fromUtf8(texts::kFileBarFormat));
  batch_bar_ = new QProgressBar(window_);
  batch_bar_->setObjectName(QStringLiteral("batchProgressBar"));
  batch_bar_->setRange(0, kBarSteps);
  batch_bar_->setFormat(QString::fromUtf8(texts::kBatchBarFormat));
  cancel_button_ = new QPushButton(QString::fromUtf8(texts::kCancel), window_);
  cancel_button_->setObjectName(QStringLiteral("cancelButton"));
  // A push button in a QDialog is auto-default unless told otherwise, and Enter could then cancel
  // the batch.
  cancel_button_->setAutoDefault(false);
  QObject::connect(cancel_button_, &QPushButton::clicked, window_, [this] {
    if (cancel_) cancel_();
  });
  layout->addWidget(label_);
  layout->addWidget(folder_);
  layout->addWidget(file_bar_);
  layout->addWidget(batch_bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_button_);
  layout->addLayout(buttons);
  const DialogUnits du(window_->font());
  window_->setFixedWidth(du.X(220));
}

void BatchProgress::BatchStarted() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_set_ = true;
  running_ = true;
  // Drops a Pause left unmatched by an earlier batch, which would keep the window hidden
  // throughout this one.
  paused_ = 0;
  last_shown_.clear();
  last_file_share_ = 0;
  last_batch_share_ = 0;
  index_ = 0;
  path_.clear();
  done_before_ = 0;
  file_size_ = sizes_.empty() ? 0 : sizes_[0];
  bytes_read_ = 0;
  // The window outlives a batch, and Cancelling may have left its button disabled.
  if (cancel_button_ != nullptr) cancel_button_->setEnabled(true);
  clock_.start();
}

void BatchProgress::FileStarted(std::size_t index, const std::string& path) {
  index_ = index;
  path_ = path;
  done_before_ = 0;
  // Summed afresh from the index, so entries that were passed over count as done: with sizes 100,
  // 200 and 300, index 2 starts at 300.
  for (std::size_t i = 0; i < index && i < sizes_.size(); ++i) done_before_ += sizes_[i];
  file_size_ = index < sizes_.size() ? sizes_[index] : SizeOf(path);
  since_paint_.invalidate();  // a new name shows at once
  Update(0);
}

void BatchProgress::Progress(std::uint64_t bytes_read) {
  Update(bytes_read);
}

// Pauses are counted, so with one box opened over another the window stays away until the last has
// closed.
void BatchProgress::Pause() {
  ++paused_;
  if (window_ != nullptr && window_->isVisible()) {
    window_->hide();
    // Replaces the cursor on top of the stack instead of pushing another, so the single restore in
    // BatchEnded is enough.
    if (cursor_set_) QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
  }
}

void BatchProgress::Resume() {
  if (paused_ > 0) --paused_;
  // The delay counts work, not the time the box was open.
  if (paused_ == 0) clock_.start();
}

void BatchProgress::Cancelling() {
  if (cancel_button_ != nullptr) cancel_button_->setEnabled(false);
}

// While paused, the shares and the window stay as they are, but events are still processed. With
// sizes 100 and 300 and 150 bytes read of the second file, the file's share is 500 and the batch's
// is 250 of 400, or 625.
void BatchProgress::Update(std::uint64_t bytes_read) {
  if (!running_) return;
  bytes_read_ = bytes_read;
  if (paused_ == 0) {
    const bool visible = window_ != nullptr && window_->isVisible();
    // Entries before this one are done (or passed over), whatever they gave;
    // workers converting ahead count only once their turn comes.
    last_file_share_ = Share(bytes_read, file_size_);
    // An entry beyond those given to SetBatch is missing from `batch_bytes_`; the larger total
    // makes room for it.
    const std::uint64_t batch_bytes = std::max(batch_bytes_, done_before_ + file_size_);
    last_batch_share_ = Share(done_before_ + std::min(bytes_read, file_size_), batch_bytes);
    if (visible || clock_.elapsed() >= delay_.count()) {
      // A window about to appear is filled whatever the timer says, so it never opens with the
      // text of an earlier file.
      if (!since_paint_.isValid() || since_paint_.elapsed() >= kRepaintMs || !visible) {
        if (window_ == nullptr) CreateWindow();
        const std::size_t count = std::max(sizes_.size(), index_ + 1);
        const std::filesystem::path file(path_);
        // The name last, elided in its middle where the window is too narrow.
        const QString start =
            QString::fromUtf8(texts::kConvertingFormat).arg(index_ + 1).arg(count).arg(QString());
        const QString name = ToQString(file.filename().string());
        last_shown_ = start + name;
        label_->SetStartAndName(start, name);
        folder_->SetFullText(ToQString(file.parent_path().string()));
        file_bar_->setValue(last_file_share_);
        batch_bar_->setValue(last_batch_share_);
        since_paint_.start();
        if (!visible) {
          window_->show();
          // The pointer works the Cancel button while the batch goes on.
          if (cursor_set_) QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
        }
      }
    }
  }
  // Everything, user input included: Cancel, Escape and the close boxes are
  // answered between steps of the batch.
  QCoreApplication::processEvents();
}

// With `running_` off, a late report returns from Update at once. Clearing `cursor_set_` keeps the
// destructor from restoring the cursor a second time.
void BatchProgress::BatchEnded() {
  running_ = false;
  if (window_ != nullptr) window_->hide();
  if (cursor_set_) {
    QGuiApplication::restoreOverrideCursor();
    cursor_set_ = false;
  }
}

}  // namespace velmora::app
