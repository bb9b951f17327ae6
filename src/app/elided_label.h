// A one-line label for a path: what does not fit is elided in the middle,
// so both the start and the file name stay readable; the whole text is its
// tooltip. Or a fixed start and a file's name: the name is elided in the
// middle, keeping its end (number, extension) in view.
#pragma once

#include <QLabel>

class QFontMetrics;

namespace velmora::app {

// "NAME — FOLDER" in `width` pixels: the folder is elided first, then
// dropped, and only then the middle of the name, so its end stays visible.
QString ElideEntry(const QString& name, const QString& folder, const QFontMetrics& metrics,
                   int width);

class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // Sets the text and, when not empty, the same text as tooltip.
  void SetFullText(const QString& text);
  // Sets `start` + `name`, of which only the name's middle is elided.
  void SetStartAndName(const QString& start, const QString& name);
  // The text as the label draws it at its present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int name_from_ = -1;  // where the name starts in the text; -1: no name
};

}  // namespace velmora::app
