#include "app/file_list_ctrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUrl>
#include <filesystem>
#include <map>
#include <set>

#include "app/elided_label.h"
#include "app/local_path.h"
#include "app/texts.h"
#include "convert/recording_order.h"
#include "platform/file_system.h"
#include "platform/ole_date.h"

namespace velmora::app {
namespace {

// The entry's own copy of its path, the file system's bytes as they are
// (a name need not be valid UTF-8): what the sort reads and the batch
// converts. The text shows the name first, for the user.
constexpr int kPathRole = Qt::UserRole;
// The name and the folder the text is made of, elided each on its own.
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;
constexpr int kNameColumn = 0;
constexpr int kTimeColumn = 1;

std::vector<std::string> LocalFiles(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    // The URL's bytes, not its text: a name's bytes that are not UTF-8
    // survive only percent-encoded.
    paths.push_back(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
  }
  return paths;
}

// Draws an entry's text with the folder elided before the name, and the
// name's end kept.
class EntryDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != kNameColumn) return;
    option->text = ElideEntry(index.data(kNameRole).toString(), index.data(kFolderRole).toString(),
                              option->fontMetrics, TextWidth(*option));
  }

 public:
  // The room the style leaves for the text of a cell of `option`.
  static int TextWidth(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return option.rect.width() - 2 * margin - 1;
  }
};

// Passes each message on once: a sort compares an entry many times, and an
// unreadable one would report at every comparison.
class OncePrompt final : public Prompt {
 public:
  explicit OncePrompt(Prompt& inner) : inner_(inner) {}
  void ShowMessage(const std::string& text) override {
    if (shown_.insert(text).second) inner_.ShowMessage(text);
  }
  void ShowFailure(const std::string& text, int system_error) override {
    if (shown_.insert(text).second) inner_.ShowFailure(text, system_error);
  }
  bool AskYesNo(const std::string& question) override { return inner_.AskYesNo(question); }

 private:
  Prompt& inner_;
  std::set<std::string> shown_;
};

}  // namespace

QString EntryText(const std::string& path) {
  const std::filesystem::path file(path);
  const QString name = ToQString(file.filename().string());
  const QString folder = ToQString(file.parent_path().string());
  if (folder.isEmpty()) return name;
  // Both values go into one arg call: chained calls would take a %1 or %2 within a file name for a
  // place to fill.
  return QString::fromUtf8(texts::kEntryFormat).arg(name, folder);
}

// A file that can't be opened, holds no time or has an unusable one gets the same placeholder
// text. The error is not reported here; sorting does that through its prompt.
QString FirstProfileText(const std::string& path) {
  int error = 0;
  std::unique_ptr<ByteSource> recording = LocalFileSystem().OpenRead(path, error);
  bool data_missing = false;
  const std::optional<double> time =
      recording ? FirstProfileTime(*recording, data_missing) : std::nullopt;
  DateParts parts;
  // 0.0 is an invalid time stamp: no date of the instrument.
  if (!time || *time == 0.0 || !SplitOleDate(*time, parts)) {
    return QString::fromUtf8(texts::kNoProfileTime);
  }
  // Zero padding keeps the column even: 7 March 2024, 9:05:02 becomes 2024-03-07 09:05:02.
  return QStringLiteral("%1-%2-%3 %4:%5:%6")
      .arg(parts.year, 4, 10, QLatin1Char('0'))
      .arg(parts.month, 2, 10, QLatin1Char('0'))
      .arg(parts.day, 2, 10, QLatin1Char('0'))
      .arg(parts.hour, 2, 10, QLatin1Char('0'))
      .arg(parts.minute, 2, 10, QLatin1Char('0'))
      .arg(parts.second, 2, 10, QLatin1Char('0'));
}

FileListCtrl::FileListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels(
      {QString::fromUtf8(texts::kFileColumn), QString::fromUtf8(texts::kFirstProfileColumn)});
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Long paths are elided in the middle, keeping the name and the folder's
  // end; the full path is the tooltip.
  setTextElideMode(Qt::ElideMiddle);
  setItemDelegateForColumn(kNameColumn, new EntryDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
  header()->setSectionResizeMode(kTimeColumn, QHeaderView::ResizeToContents);
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  // The list is kept in the order of this column.
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(kTimeColumn, Qt::AscendingOrder);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::StyledPanel);

  // The selection stays as visible when the focus is elsewhere, so the user
  // sees what Convert will take.
  QPalette colours = palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);

  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(false);
}

void FileListCtrl::mousePressEvent(QMouseEvent* event) {
  selected_before_press_ = selectedItems();
  current_before_press_ = currentItem();
  QTreeWidget::mousePressEvent(event);
}

void FileListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (item == nullptr || event->button() != Qt::LeftButton || !quick_look_handler_) {
    QTreeWidget::mouseDoubleClickEvent(event);
    return;
  }
  event->accept();
  // The entries removed since the press are gone from the list.
  QList<QTreeWidgetItem*> restore;
  for (QTreeWidgetItem* selected : selected_before_press_) {
    if (indexOfTopLevelItem(selected) >= 0) restore.push_back(selected);
  }
  if (current_before_press_ != nullptr && indexOfTopLevelItem(current_before_press_) >= 0) {
    setCurrentItem(current_before_press_, 0, QItemSelectionModel::NoUpdate);
  }
  clearSelection();
  for (QTreeWidgetItem* selected : restore) selected->setSelected(true);
  quick_look_handler_(PathOf(item));
}

void FileListCtrl::InsertEntry(const std::string& path, const QString& first_profile) {
  auto* item = new QTreeWidgetItem(this);
  const QString full = ToQString(path);
  const std::filesystem::path file(path);
  item->setText(kNameColumn, EntryText(path));
  item->setData(kNameColumn, kNameRole, ToQString(file.filename().string()));
  item->setData(kNameColumn, kFolderRole, ToQString(file.parent_path().string()));
  item->setData(kNameColumn, kPathRole, QByteArray::fromStdString(path));
  item->setToolTip(kNameColumn, full);
  item->setText(kTimeColumn, first_profile);
  item->setToolTip(kTimeColumn, full);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
}

std::vector<std::string> FileListCtrl::AddPaths(const std::vector<std::string>& paths) {
  const std::vector<std::string> held = Paths();
  std::set<std::string> listed(held.begin(), held.end());
  std::vector<std::string> left_out;
  for (const std::string& path : paths) {
    if (listed.count(path) != 0) continue;
    if (topLevelItemCount() >= kMaxEntries) {
      left_out.push_back(path);
      continue;
    }
    listed.insert(path);
    InsertEntry(path, FirstProfileText(path));
  }
  return left_out;
}

void FileListCtrl::RemoveSelected() {
  selected_before_press_.clear();
  current_before_press_ = nullptr;
  // Top to bottom, one selected entry at a time, as the list reports them.
  for (int i = 0; i < topLevelItemCount();) {
    QTreeWidgetItem* item = topLevelItem(i);
    if (item->isSelected()) {
      delete takeTopLevelItem(i);
    } else {
      ++i;
    }
  }
}

std::string FileListCtrl::PathOf(const QTreeWidgetItem* item) {
  return item->data(kNameColumn, kPathRole).toByteArray().toStdString();
}

void FileListCtrl::SortChronologically(Prompt& prompt) {
  std::vector<std::string> paths;
  // The times the entries show, kept rather than read from the files again.
  std::map<std::string, QString> first_profiles;
  paths.reserve(static_cast<std::size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    paths.push_back(PathOf(item));
    first_profiles.emplace(paths.back(), item->text(kTimeColumn));
  }
  OncePrompt once(prompt);
  velmora::SortChronologically(paths, once);
  // Entries that carry the same path are interchangeable, so the list is
  // laid out again from the sorted paths.
  selected_before_press_.clear();
  current_before_press_ = nullptr;
  clear();
  for (const std::string& path : paths) InsertEntry(path, first_profiles[path]);
}

QString FileListCtrl::ShownText(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr) return {};
  QStyleOptionViewItem option;
  option.initFrom(this);
  option.widget = this;
  option.rect = visualItemRect(item);
  option.rect.setWidth(columnWidth(kNameColumn));
  return ElideEntry(item->data(kNameColumn, kNameRole).toString(),
                    item->data(kNameColumn, kFolderRole).toString(), fontMetrics(),
                    EntryDelegate::TextWidth(option));
}

std::vector<std::string> FileListCtrl::Paths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    paths.push_back(PathOf(topLevelItem(i)));
  }
  return paths;
}

// The paths come in list order, not in the order in which they were selected.
std::vector<std::string> FileListCtrl::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    if (item->isSelected()) paths.push_back(PathOf(item));
  }
  return paths;
}

void FileListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  // Copy is forced so that the source does not take the drop for a move and delete its files.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// Answered here as well, because the base class would judge each move by its own rules for
// dropping items.
void FileListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

// The base class is not called, so the tree inserts no rows of its own. The drop is accepted
// before the handler runs, as that may open message boxes while sorting.
void FileListCtrl::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = LocalFiles(event->mimeData());
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  if (drop_handler_) drop_handler_(paths);
}

void FileListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
  if (event->reason() == QContextMenuEvent::Keyboard) item = currentItem();
  if (item == nullptr || !quick_look_handler_) {
    event->ignore();
    return;
  }
  event->accept();
  const std::string path = PathOf(item);
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("fileListMenu"));
  QAction* quick_look = menu.addAction(QString::fromUtf8(texts::kQuickLookEntry));
  quick_look->setObjectName(QStringLiteral("quickLookAction"));
  QAction* remove = menu.addAction(QString::fromUtf8(texts::kRemove));
  remove->setObjectName(QStringLiteral("removeAction"));
  // From the keyboard, the menu opens at the entry, not at the pointer.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? viewport()->mapToGlobal(visualItemRect(item).center())
                        : event->globalPos();
  QAction* chosen = menu.exec(at);
  if (chosen == quick_look) {
    quick_look_handler_(path);
  } else if (chosen == remove) {
    // The entry, with the others selected if it is one of them.
    if (!item->isSelected()) {
      clearSelection();
      item->setSelected(true);
    }
    RemoveSelected();
  }
}

}  // namespace velmora::app
