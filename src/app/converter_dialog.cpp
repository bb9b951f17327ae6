/*
 * Builds the converter dialog and runs batches from it. Chosen or dropped files go through
 * AddToList into the list, which is then sorted and selected; ConvertSelected passes the selection
 * to `converter_` and waits for it. Meanwhile `progress_` runs the event loop, so the dialog's
 * slots can be entered with ConvertSelected still on the stack, and `converting_` tells them so.
 * Cancelling just raises `stop_`, and a wish to close waits in `close_after_batch_` until the
 * converter has returned.
 */
#include "app/converter_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <set>
#include <string_view>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/dialog_units.h"
#include "app/elided_label.h"
#include "app/file_list_ctrl.h"
#include "app/local_path.h"
#include "app/message_box_prompt.h"
#include "app/planner_window.h"
#include "app/quick_look_window.h"
#include "app/texts.h"
#include "convert/messages.h"
#include "platform/clock.h"
#include "platform/text_format.h"

namespace velmora::app {
namespace {

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QLabel* MakeLabel(const QString& text, const QRect& geometry, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // QLabel would otherwise guess the format, and a text that looks like markup would be rendered
  // as such.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

}  // namespace

// The box stands between Pause and Resume, so the progress window is hidden behind it and the
// delay starts anew afterwards.
void BatchPrompt::ShowMessage(const std::string& text) {
  progress_.Pause();
  prompt_.ShowMessage(text);
  progress_.Resume();
}

void BatchPrompt::ShowFailure(const std::string& text, int system_error) {
  progress_.Pause();
  prompt_.ShowFailure(text, system_error);
  progress_.Resume();
}

// Puts the converter's questions to the user and remembers an answer meant for all. A replace
// question is known by its closing words, so the text before them may differ from file to file.
bool BatchPrompt::AskYesNo(const std::string& question) {
  const std::string_view replace = messages::kReplaceQuestion;
  // The length is compared first; for a question shorter than the ending, the subtraction would
  // wrap around.
  const bool replacing =
      question.size() >= replace.size() &&
      question.compare(question.size() - replace.size(), replace.size(), replace) == 0;
  // Answered before Pause, so a remembered answer neither hides the progress window nor restarts
  // its delay.
  if (replacing && to_all_) return *to_all_;
  progress_.Pause();
  bool yes = false;
  if (replacing) {
    // Many outputs may exist already: one answer can do for them all.
    const Answer answer = AskWithToAll(prompt_, question);
    yes = answer == Answer::kYes || answer == Answer::kYesToAll;
    // Stores true for yes to all and false for no to all. A plain yes or no leaves `to_all_`
    // unset, and the next replace question is asked again.
    if (answer == Answer::kYesToAll || answer == Answer::kNoToAll) to_all_ = yes;
  } else {
    yes = prompt_.AskYesNo(question);
  }
  progress_.Resume();
  return yes;
}

// The converter gets `batch_prompt_` instead of `prompt`, so its boxes pause the progress window.
// Messages the dialog shows outside a batch use `prompt_` directly.
ConverterDialog::ConverterDialog(Prompt& prompt, FilePicker& picker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      prompt_(prompt),
      picker_(picker),
      progress_(this),
      batch_prompt_(prompt, progress_),
      converter_(batch_prompt_) {
  setObjectName(QStringLiteral("converterDialog"));
  setWindowTitle(Text(texts::kCaption));
  setWindowIcon(AppIcon());
  setSizeGripEnabled(false);

  // Positions are dialog units turned into pixels for the current font. There is no layout to move
  // the controls, so the size is fixed to match.
  const DialogUnits du(font());
  setFixedSize(du.X(276), du.Y(215));

  // Created in tab order; the focus chain follows creation.
  MakeLabel(Text(texts::kFilesToConvert), du.Rect(7, 7, 51, 8), "filesToConvertLabel", this);
  list_ = new FileListCtrl(this);
  list_->setObjectName(QStringLiteral("fileList"));
  list_->setGeometry(du.Rect(7, 19, 262, 88));

  add_ = new QPushButton(Text(texts::kAddFiles), this);
  add_->setObjectName(QStringLiteral("addFilesButton"));
  add_->setGeometry(du.Rect(7, 113, 50, 14));
  remove_ = new QPushButton(Text(texts::kRemove), this);
  remove_->setObjectName(QStringLiteral("removeButton"));
  remove_->setGeometry(du.Rect(67, 113, 50, 14));

  checksum_ = new QCheckBox(Text(texts::kChecksumControl), this);
  checksum_->setObjectName(QStringLiteral("checksumControlCheck"));
  checksum_->setGeometry(du.Rect(134, 116, 73, 10));
  down_ = new QCheckBox(Text(texts::kDownOrientation), this);
  down_->setObjectName(QStringLiteral("downOrientationCheck"));
  down_->setGeometry(du.Rect(134, 131, 73, 10));

  convert_ = new QPushButton(Text(texts::kConvert), this);
  convert_->setObjectName(QStringLiteral("convertButton"));
  convert_->setGeometry(du.Rect(219, 114, 50, 14));
  // Enter starts the conversion, unless the focus is on another button that takes it.
  convert_->setDefault(true);

  MakeLabel(Text(texts::kConvertedFile), du.Rect(7, 155, 61, 8), "convertedFileLabel", this);
  // The result labels start empty; only a completed batch fills them.
  output_path_ = new ElidedLabel(this);
  output_path_->setObjectName(QStringLiteral("outputPathLabel"));
  output_path_->setGeometry(du.Rect(7, 169, 253, 8));
  measurements_ = MakeLabel(QString(), du.Rect(7, 184, 105, 8), "measurementsLabel", this);
  checksum_errors_ = MakeLabel(QString(), du.Rect(7, 198, 105, 8), "checksumErrorsLabel", this);

  close_ = new QPushButton(Text(texts::kClose), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setGeometry(du.Rect(219, 194, 50, 14));

  append_ = new QCheckBox(Text(texts::kAppendFiles), this);
  append_->setObjectName(QStringLiteral("appendFilesCheck"));
  append_->setGeometry(du.Rect(134, 146, 73, 10));

  setTabOrder(list_, add_);
  setTabOrder(add_, remove_);
  setTabOrder(remove_, checksum_);
  setTabOrder(checksum_, down_);
  // As the eye goes: the options' column, then the buttons at the right.
  setTabOrder(down_, append_);
  setTabOrder(append_, convert_);
  setTabOrder(convert_, close_);
  // Under the list's buttons, and visited after them.
  plan_ = new QPushButton(Text(texts::kPlanEntry), this);
  plan_->setObjectName(QStringLiteral("planButton"));
  plan_->setGeometry(du.Rect(7, 133, 110, 14));
  // Splices the planner's button into the chain built above: remove, plan, checksum.
  setTabOrder(remove_, plan_);
  setTabOrder(plan_, checksum_);

  checksum_->setChecked(true);
  down_->setChecked(false);
  append_->setChecked(false);

  connect(add_, &QPushButton::clicked, this, [this] { AddFiles(); });
  connect(remove_, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(convert_, &QPushButton::clicked, this, [this] { ConvertSelected(); });
  // The Close button takes the same way as Escape and the close box, so during a batch it asks
  // before it stops anything.
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  connect(plan_, &QPushButton::clicked, this, [this] { ShowPlanner(); });
  // Drops go to AddPaths, which turns them away while a batch runs.
  list_->SetDropHandler([this](const std::vector<std::string>& paths) { AddPaths(paths); });
  // A window of the dialog's own, so the modal dialog leaves it usable; it
  // reads with the options Convert would use.
  list_->SetQuickLookHandler([this](const std::string& path) {
    auto* window = new QuickLookWindow(path, {checksum_->isChecked(), down_->isChecked()}, this);
    // Without this a closed window would live on as a child of the dialog until the dialog itself
    // is destroyed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  });

  // The keyboard's way to the context menu where the platform has none:
  // what the menu key sends, so an entry gets its own menu.
  auto* menu_key = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menu_key, &QShortcut::activated, this, [this] {
    if (converting_) return;
    QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
    QPoint at(0, 0);
    if (target == list_ && list_->currentItem() != nullptr) {
      // visualItemRect answers in viewport coordinates, while the event needs a position within
      // the list itself.
      at = list_->viewport()->mapTo(list_, list_->visualItemRect(list_->currentItem()).center());
    }
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    // Delivered before sendEvent returns, so the event may live on the stack. If the target
    // ignores it, Qt offers it to the parents, and so to the dialog's own contextMenuEvent.
    QApplication::sendEvent(target, &event);
  });
  // The widget context limits Delete to the time the list has the focus. SetBusy disables the
  // list, which silences the key during a batch.
  auto* delete_key =
      new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(delete_key, &QShortcut::activated, this, [this] { RemoveSelected(); });

  // The converter keeps using these two members of the dialog; the destructor detaches the
  // observer before the members are destroyed.
  converter_.SetObserver(&progress_);
  converter_.SetStopSignal(&stop_);
  // The Cancel button stops the batch at once, while Escape and the close box of the progress
  // window ask first. False means that the dialog stays open afterwards.
  progress_.SetCancelHandlers([this] { CancelBatch(); }, [this] { AskToCancel(false); });
  SetJobs(Converter::DefaultJobs());
  list_->setFocus();
}

ConverterDialog::~ConverterDialog() {
  converter_.SetObserver(nullptr);
}

// Starts from the converter's current options, so the choices ReadOptions made are kept;
// ReadOptions in turn keeps the number of jobs.
void ConverterDialog::SetJobs(int jobs) {
  ConversionOptions options = converter_.Options();
  options.jobs = jobs;
  converter_.SetOptions(options);
}

void ConverterDialog::ReadOptions() {
  ConversionOptions options = converter_.Options();
  options.ChecksumControl = checksum_->isChecked();
  options.DownOrientation = down_->isChecked();
  options.AppendFiles = append_->isChecked();
  // The cancel question may be open while workers finish recordings: what
  // was complete when it is answered is kept.
  options.commit_finished_at_stop = true;
  converter_.SetOptions(options);
}

// Selects the whole list, not just the new entries, so an earlier partial selection is lost.
void ConverterDialog::SortAndSelectAll() {
  list_->SortChronologically(prompt_);
  list_->selectAll();
  list_->setFocus(Qt::OtherFocusReason);
}

void ConverterDialog::AddFiles() {
  ReadOptions();
  const PickResult picked = picker_.PickFiles(this);
  switch (picked.outcome) {
    case PickResult::Outcome::kChosen:
      AddToList(picked.paths);
      break;
    case PickResult::Outcome::kCancelled:
      break;
    case PickResult::Outcome::kInvalidName:
      prompt_.ShowMessage(texts::kInvalidFilename);
      break;
    case PickResult::Outcome::kTooManyFiles:
      prompt_.ShowMessage(texts::kTooManyFiles);
      break;
    case PickResult::Outcome::kFailed:
      prompt_.ShowMessage(texts::kFileOpenFailed);
      break;
  }
  // Reached for each outcome, so even a cancelled choice sorts the list again and selects all of
  // it.
  SortAndSelectAll();
}

void ConverterDialog::AddPaths(const std::vector<std::string>& paths) {
  if (converting_) return;  // a drop while the batch runs
  AddToList(paths);
  SortAndSelectAll();
}

// The list returns the paths it did not take. They are reported in one message, with a format of
// its own for a single path and the paths themselves as details.
void ConverterDialog::AddToList(const std::vector<std::string>& paths) {
  const std::vector<std::string> left_out = list_->AddPaths(paths);
  if (left_out.empty()) return;
  const char* format = left_out.size() == 1 ? texts::kOneNotAddedFormat : texts::kNotAddedFormat;
  const std::string text =
      QString::fromUtf8(format).arg(FileListCtrl::kMaxEntries).arg(left_out.size()).toStdString();
  std::string details;
  for (const std::string& path : left_out) {
    // Goes between paths and not before the first: two of them give "a\rb".
    if (!details.empty()) details += '\r';
    details += ToQString(path).toStdString();
  }
  ShowWithDetails(prompt_, text, details);
}

void ConverterDialog::RemoveSelected() {
  list_->RemoveSelected();
}

// Blocks until the batch is over, though events are handled on the way. The labels, sizes,
// remembered answers and stop signal are prepared before the converter starts.
void ConverterDialog::ConvertSelected() {
  if (converting_) return;
  // Concerns an empty list alone; with entries but no selection, the converter is called with no
  // paths.
  if (list_->topLevelItemCount() == 0) {
    prompt_.ShowMessage(texts::kNothingToConvert);
    return;
  }
  ReadOptions();
  const std::vector<std::string> selected = list_->SelectedPaths();
  // Cleared first, so that they never show an earlier batch as this one's;
  // the batch names its own output.
  SetResultTexts(QString(), QString(), QString());
  // Must precede the conversion, since the progress bars take their sizes from it.
  progress_.SetBatch(selected);
  batch_prompt_.NewBatch();
  // A stop requested in the previous batch would still be raised and would apply to this one.
  stop_.Clear();
  SetBusy(true);
  const BatchResult batch = converter_.ConvertSelected(selected);
  // The controls come back before the results, so the dialog is no longer busy when ShowCancelled
  // opens its box.
  SetBusy(false);
  // A batch that neither completed nor was stopped leaves the result labels empty.
  if (batch.completed) {
    ShowResults(batch);
  } else if (batch.stopped) {
    ShowCancelled(batch, selected);
  }
  // Carries out a closing requested during the batch, now that the converter has returned. The
  // result is copied out before the optional is reset.
  if (close_after_batch_) {
    const int result = *close_after_batch_;
    close_after_batch_.reset();
    list_->clear();
    QDialog::done(result);
  }
}

void ConverterDialog::SetResultTexts(const QString& output, const QString& measurements,
                                     const QString& checksum_errors) {
  output_path_->SetFullText(output);
  measurements_->setText(measurements);
  checksum_errors_->setText(checksum_errors);
}

void ConverterDialog::ShowResults(const BatchResult& batch) {
  // Only a file that was written: a batch whose output could not be
  // created still completes.
  SetResultTexts(ToQString(batch.WrittenOutput()), QString::fromStdString(batch.MeasurementsText),
                 QString::fromStdString(batch.ChecksumErrorsText));
}

// Fills the labels with what was kept, then reports how many recordings were converted and lists
// those that were not.
void ConverterDialog::ShowCancelled(const BatchResult& batch,
                                    const std::vector<std::string>& selected) {
  // The counters are back at what the committed outputs hold.
  const QString measurements = QString::fromStdString(FormatText(
      messages::kMeasurementsFormat, {static_cast<std::int32_t>(batch.MeasurementCount)}));
  const QString checksum_errors = QString::fromStdString(
      FormatText(messages::kChecksumErrorsFormat, {batch.ChecksumErrorCount}));
  SetResultTexts(ToQString(batch.WrittenOutput()), measurements, checksum_errors);
  // Selected paths beyond the converter's limit count neither in the total nor among those not
  // converted.
  const std::size_t total = std::min<std::size_t>(selected.size(), Converter::kBatchLimit);
  std::string text =
      QString::fromUtf8(texts::kCancelledFormat).arg(batch.FilesConverted).arg(total).toStdString();
  if (!batch.discarded_output.empty()) {
    text += texts::kLeftUnchanged;
    text += batch.discarded_output;
  }
  // Which outputs were kept, and which recordings were not converted.
  const std::set<std::string> kept(batch.written_outputs.begin(), batch.written_outputs.end());
  std::string details;
  if (!kept.empty()) {
    details = texts::kKeptHeading;
    for (const std::string& output : batch.written_outputs) details += '\r' + output;
  }
  std::string not_converted;
  // A recording counts as converted if the output path derived from it is among those written.
  // With a.hbx and b.hbx selected and just the first one's output written, b.hbx is listed.
  for (std::size_t i = 0; i < total; ++i) {
    if (kept.count(OutputPathFor(selected[i])) == 0) not_converted += '\r' + selected[i];
  }
  if (!not_converted.empty()) {
    // Each path brings its own leading '\r', so a separator is needed only between the kept
    // outputs and the second heading.
    if (!details.empty()) details += '\r';
    details += texts::kNotConvertedHeading + not_converted;
  }
  ShowWithDetails(prompt_, text, details);
}

void ConverterDialog::SetBusy(bool busy) {
  converting_ = busy;
  if (busy) {
    // The keys go to the dialog itself: Escape asks, Enter finds Convert off.
    focus_before_batch_ = QApplication::focusWidget();
    // An inactive dialog leaves the focus alone, so a batch does not disturb another window.
    if (isActiveWindow()) setFocus(Qt::OtherFocusReason);
  }
  // Close and the planner's button are left out on purpose of the loop: Close must still be able
  // to ask for a cancel, and the planner is a window of its own.
  for (QWidget* control :
       std::initializer_list<QWidget*>{list_, add_, remove_, checksum_, down_, convert_, append_}) {
    control->setEnabled(!busy);
  }
  // Comes after the enabling, because a disabled control cannot take the focus.
  if (!busy && focus_before_batch_ != nullptr && isVisible()) {
    focus_before_batch_->setFocus(Qt::OtherFocusReason);
  }
}

// Raises the signal and disables the Cancel button, but does not wait: ConvertSelected goes on
// until the converter returns. Outside a batch it does nothing.
void ConverterDialog::CancelBatch() {
  if (!converting_) return;
  stop_.Request();
  progress_.Cancelling();
}

// The question runs an event loop of its own, in which Escape or the close box may arrive again;
// `asking_cancel_` keeps a second question from opening over the first.
void ConverterDialog::AskToCancel(bool closing) {
  if (!converting_ || asking_cancel_) return;
  if (!stop_.Requested()) {
    asking_cancel_ = true;
    const bool yes =
        batch_prompt_.AskYesNo(closing ? texts::kCancelAndCloseQuestion : texts::kCancelQuestion);
    asking_cancel_ = false;
    if (!yes) return;
    CancelBatch();
  }
  // Also reached without a question when a stop was requested earlier: closing after Cancel just
  // records the wish, and ConvertSelected fulfils it.
  if (closing) close_after_batch_ = QDialog::Rejected;
}

// During a batch this never closes the dialog itself, since the converter is still working beneath
// this call. Otherwise the list is emptied first, and the base method ends in `done`.
void ConverterDialog::reject() {
  if (converting_) {
    AskToCancel(true);
    return;
  }
  list_->clear();
  QDialog::reject();
}

// Catches closings that do not pass through `reject`. During a batch it stops without asking and
// keeps the caller's result for ConvertSelected to use.
void ConverterDialog::done(int result) {
  if (converting_) {
    CancelBatch();
    close_after_batch_ = result;
    return;
  }
  QDialog::done(result);
}

void ConverterDialog::ShowAbout() {
  AboutDialog about(this);
  about.exec();
}

void ConverterDialog::ShowPlanner() {
  // Modeless, so the dialog stays usable; errors of its files in its boxes.
  auto* window = new PlannerWindow(Clock::Process(), prompt_, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
}

// An ignored event is passed on to the parent widget, if there is one; during a batch the dialog
// offers no menu.
void ConverterDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (converting_) {
    event->ignore();
    return;
  }
  ShowContextMenu(event->globalPos());
  event->accept();
}

void ConverterDialog::ShowContextMenu(const QPoint& global_position) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("dialogMenu"));
  QAction* about = menu.addAction(Text(texts::kAboutEntry));
  about->setObjectName(QStringLiteral("aboutAction"));
  QAction* plan = menu.addAction(Text(texts::kPlanEntry));
  plan->setObjectName(QStringLiteral("planAction"));
  // Waits for a choice and returns null when the menu is dismissed, which matches neither action.
  QAction* chosen = menu.exec(global_position);
  if (chosen == about) ShowAbout();
  if (chosen == plan) ShowPlanner();
}

}  // namespace velmora::app
