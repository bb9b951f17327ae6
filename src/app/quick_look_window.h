// The quick look: a window that shows one recording or converted file as
// pictures (velocity and ByteArrayA of every beam, time across and cells
// up), a strip marking damage and gaps, and a readout under the pointer.
// It reads in the background and can be cancelled; closing it cancels.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/quick_look_data.h"

class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace velmora::app {

// Draws a QuickLookData; knows where each column, cell and mark lies.
class QuickLookView final : public QWidget {
 public:
  // Space left of the pictures for their names, right of them for legends.
  static constexpr int kLeftMargin = 110;
  static constexpr int kRightMargin = 90;

  explicit QuickLookView(QWidget* parent = nullptr);

  void SetData(std::unique_ptr<QuickLookData> reduced);
  const QuickLookData* Data() const { return data_.get(); }

  // Pictures 0 to B-1 are the beams' velocities, B to 2B-1 their ByteArrayA.
  int Pictures() const;
  QRect PictureRect(int picture) const;
  // The two rows of the strip: damage (checksum failures, damaged records)
  // above, gaps in time or measurement numbers below.
  QRect DamageRow() const;
  QRect GapRow() const;
  // The pixel at the centre of a column (and cell) of a picture or row.
  int ColumnCentreX(std::size_t column) const;
  int CellCentreY(int picture, std::size_t cell) const;
  // The readout for a point; empty outside the pictures and the strip.
  QString ReadoutAt(const QPoint& point) const;
  // Where the view writes its names, legend values and times.
  std::vector<QRect> TextRects() const;
  // The x of each time label's tick, left to right.
  std::vector<int> TimeTicks() const;

  void SetHoverHandler(std::function<void(const QString&)> handler) { hover_ = std::move(handler); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Label {
    QRect rect;
    int flags = 0;
    QString text;
  };
  struct Layout {
    int left = 0, width = 0;
    std::vector<QRect> pictures;
    QRect damage, gaps, axis;
    std::vector<Label> texts;
    std::vector<int> ticks;  // x of each time label's tick
  };
  Layout ComputeLayout() const;
  // The lowest picture that keeps the names and legend values apart.
  int MinPictureHeight() const;
  void LayOutLegend(Layout& layout, const QRect& bar, bool velocity) const;
  void LayOutTimeAxis(Layout& layout) const;
  std::optional<std::size_t> ColumnAt(int x) const;
  QString ColumnTime(const QuickLookColumn& column) const;
  void BuildImages();
  void DrawLegend(QPainter& painter, const QRect& bar, bool velocity) const;

  std::unique_ptr<QuickLookData> data_;
  std::vector<QImage> images_;  // a pixel per column and cell
  std::vector<QImage> scaled_;  // as drawn at the current size
  std::function<void(const QString&)> hover_;
};

class QuickLookWindow final : public QWidget {
 public:
  // Columns the reading reduces to: the pictures' width at the window's
  // first size, so each column is one pixel until the window is resized.
  static constexpr std::size_t kColumns = 800;

  QuickLookWindow(std::string path, const RecordingOptions& options, QWidget* parent = nullptr,
                  FileSystem& files = LocalFileSystem(), std::size_t columns = kColumns);
  ~QuickLookWindow() override;

  QuickLookView* View() const { return view_; }
  bool Finished() const { return loader_ == nullptr; }
  // Stops the reading; the window stays open and says so.
  void Cancel();

 private:
  void Poll();
  void Show(QuickLookResult result);

  std::string path_;
  std::unique_ptr<QuickLookLoader> loader_;
  QuickLookView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* readout_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer* poll_ = nullptr;
};

}  // namespace velmora::app
