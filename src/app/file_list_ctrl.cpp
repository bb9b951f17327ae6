#include "app/file_list_ctrl.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QUrl>

#include "app/local_path.h"
#include "app/quick_look_texts.h"
#include "convert/recording_order.h"

namespace velmora::app {
namespace {

// The entry's own copy of its path, read by the sort; the text is what the
// batch converts.
constexpr int kPathRole = Qt::UserRole;

std::vector<std::string> LocalFiles(const QMimeData* mime) {
  std::vector<std::string> paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) paths.push_back(ToLocalPath(url.toLocalFile()));
  }
  return paths;
}

}  // namespace

FileListCtrl::FileListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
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

  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (quick_look_handler_) quick_look_handler_(ToLocalPath(item->text(0)));
  });
}

void FileListCtrl::InsertEntry(const std::string& path) {
  auto* item = new QTreeWidgetItem(this);
  const QString text = ToQString(path);
  item->setText(0, text);
  item->setData(0, kPathRole, text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
}

int FileListCtrl::AddPaths(const std::vector<std::string>& paths) {
  int added = 0;
  for (const std::string& path : paths) {
    if (topLevelItemCount() >= kMaxEntries) break;
    InsertEntry(path);
    ++added;
  }
  resizeColumnToContents(0);
  return added;
}

void FileListCtrl::RemoveSelected() {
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
  return ToLocalPath(item->data(0, kPathRole).toString());
}

void FileListCtrl::SortChronologically(Prompt& prompt) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) paths.push_back(PathOf(topLevelItem(i)));
  velmora::SortChronologically(paths, prompt);
  // Entries that carry the same path are interchangeable, so the list is
  // laid out again from the sorted paths.
  clear();
  for (const std::string& path : paths) InsertEntry(path);
  resizeColumnToContents(0);
}

std::vector<std::string> FileListCtrl::Paths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    paths.push_back(ToLocalPath(topLevelItem(i)->text(0)));
  }
  return paths;
}

std::vector<std::string> FileListCtrl::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = topLevelItem(i);
    if (item->isSelected()) paths.push_back(ToLocalPath(item->text(0)));
  }
  return paths;
}

void FileListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void FileListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalFiles(event->mimeData()).empty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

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
  const std::string path = ToLocalPath(item->text(0));
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("fileListMenu"));
  QAction* quick_look = menu.addAction(QString::fromUtf8(texts::kQuickLookEntry));
  quick_look->setObjectName(QStringLiteral("quickLookAction"));
  if (menu.exec(event->globalPos()) == quick_look) quick_look_handler_(path);
}

}  // namespace velmora::app
