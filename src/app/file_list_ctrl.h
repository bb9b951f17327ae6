// The list of recordings to convert: each entry's file name and folder, and
// the time of its first profile, by which the dialog keeps the list in
// order; several entries selectable.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "platform/prompt.h"

namespace velmora::app {

class FileListCtrl final : public QTreeWidget {
 public:
  // The list holds what one batch converts.
  static constexpr int kMaxEntries = Converter::kBatchLimit;

  explicit FileListCtrl(QWidget* parent = nullptr);

  // Appends paths in the order given while the list has room, leaving out
  // those it holds already. Returns those it had no room for.
  std::vector<std::string> AddPaths(const std::vector<std::string>& paths);
  // Deletes every selected entry.
  void RemoveSelected();
  // Orders the entries by the time of their first profile; an unreadable
  // recording is reported through `prompt` once per sort.
  void SortChronologically(Prompt& prompt);

  // The entries' full paths, top to bottom.
  std::vector<std::string> Paths() const;
  std::vector<std::string> SelectedPaths() const;
  // An entry's text as drawn at the column's present width.
  QString ShownText(int row) const;

  // Called with the local files dropped onto the list.
  void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) {
    drop_handler_ = std::move(handler);
  }
  // Called with an entry's path from its "Quick look..." menu entry or a
  // double click on it.
  void SetQuickLookHandler(std::function<void(const std::string&)> handler) {
    quick_look_handler_ = std::move(handler);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // A double click opens the entry's quick look and leaves the selection as
  // it was before its first click.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Over an entry (from the keyboard: the current one), its menu: Quick
  // look and Remove; elsewhere the dialog's own.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static std::string PathOf(const QTreeWidgetItem* item);
  // `first_profile` is the text of the time column.
  void InsertEntry(const std::string& path, const QString& first_profile);

  std::function<void(const std::vector<std::string>&)> drop_handler_;
  std::function<void(const std::string&)> quick_look_handler_;
  // The selection before the last press, and the current entry.
  QList<QTreeWidgetItem*> selected_before_press_;
  QTreeWidgetItem* current_before_press_ = nullptr;
};

// An entry's text: the file's name, then its folder.
QString EntryText(const std::string& path);
// The time of the recording's first profile as the list shows it, read by
// the engine that orders the list.
QString FirstProfileText(const std::string& path);

}  // namespace velmora::app
